/*
 * Classifies a word by exact lookup in the dialect's tables; an unknown word gives null or false,
 * not an error.
 */
#include "dialect.h"

#include <algorithm>

const DirectiveWord* FindDirective(std::string_view word)
{
    for (const DirectiveWord& directive : Directives)
        if (directive.Word == word)
            return &directive;
    return nullptr;
}

bool IsMnemonic(std::string_view word)
{
    // Halving the range needs Mnemonics in ascending order; a misplaced entry could go unfound.
    return std::binary_search(Mnemonics.begin(), Mnemonics.end(), word);
}

const RegisterWord* FindRegister(std::string_view word)
{
    for (const RegisterWord& name : Registers)
        if (name.Name == word)
            return &name;
    return nullptr;
}

bool IsCondition(std::string_view word)
{
    return std::find(Conditions.begin(), Conditions.end(), word) != Conditions.end();
}
