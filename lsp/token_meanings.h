// What each token of a line stands for, read from the analysis: the label a label field
// defines, the EQU name or structure a statement names, the label an expression found, the
// word the dialect reads as a number, registers, conditions, mnemonics and directives. Hover,
// definitions, references, rename and semantic tokens all read tokens through this one place.
#pragma once

#include <string>
#include <vector>

#include "analysis.h"

enum class TokenRole : uint8_t {
    None,                 // blanks, punctuation, and words without a role here
    LabelDefinition,      // the label before the colon
    EquateDefinition,     // NAME in NAME EQU value
    StructureDefinition,  // NAME in STRUCT NAME
    Reference,            // a label or EQU name that an expression reads
    NameAsNumber,         // a word that begins like a name, read as a number: no label has it, or not
                          // yet (pass 1 read it so); Name and Entry then say which label it is
    Number,
    Register,
    Condition,
    Mnemonic,
    Directive,
    Text,                 // quoted text, a literal, a file name
    Operator,
    Comment,
};

struct TokenMeaning {
    TokenRole Role = TokenRole::None;
    std::string Name;    // a label, EQU name or structure: as the tables keep it
    int Entry = 0;       // its label table entry, 0 for none
    int NameLength = 0;  // bytes of the token that write the name (a trailing "#" left out)
};

// The meanings of a line's tokens, parallel to placed.Tokens.
std::vector<TokenMeaning> ReadMeanings(const Analysis& analysis, const SourceLine& line, const PlacedLine& placed);

// True for the roles that stand for a label, an EQU name or a structure.
bool NamesSymbol(TokenRole role);

// Where a name is written in the program: a definition or a reference.
struct Occurrence {
    int LineIndex = 0;
    int Column = 0;  // bytes into the line as written
    int Length = 0;  // bytes of the name, a trailing "#" left out
    TokenRole Role = TokenRole::None;
    std::string Name;  // the name it stands for
};

// Every place that writes name, defined as kind; with locals, also the references to the
// local labels of a global label (GLOBAL.LOCAL written in full), as renaming it changes them.
std::vector<Occurrence> FindOccurrences(const Analysis& analysis, const std::string& name, NameKind kind,
                                        bool locals = false);
