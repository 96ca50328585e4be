// The parts of a source line as written: the label before its colon, the words of the
// statement and what each one is, for the features that point at a token.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class TokenRole {
    LabelDefinition,      // the label before the line's first colon
    EquateDefinition,     // NAME in NAME EQU value
    StructureDefinition,  // NAME in STRUCT NAME
    Keyword,              // the mnemonic or directive word of the statement
    Operand,              // a name, a number or a register in the operands
};

struct WordToken {
    int Start = 0;   // byte offset in the line
    int Length = 0;  // bytes
    TokenRole Role = TokenRole::Operand;
    std::string Text;  // upper-cased, as the assembler reads it
};

struct ScannedWords {
    std::vector<WordToken> Tokens;
    int StatementStart = -1;  // byte offset of the statement's first character, -1 for none
    int StatementEnd = 0;     // byte offset after its last character (before a comment)
    std::string Keyword;      // the statement's directive or mnemonic word, upper-cased
    // INCLUDE and INCBIN: the file name as the directive reads it, and where it stands.
    std::string FileName;
    int FileNameStart = -1;
    int FileNameLength = 0;
};

ScannedWords ScanWords(std::string_view line);

// The token of a scanned line that covers the byte offset (or ends right at it); null for none.
const WordToken* TokenAt(const ScannedWords& scanned, int offset);

// The operand expression around a token: the text between the separators "," "(" ")"
// and the statement's blank after its keyword.
std::string_view ExpressionAround(std::string_view line, const ScannedWords& scanned, const WordToken& token);

// The name under which the assembler keeps a label written in an expression: upper-cased,
// trailing "#" removed.
std::string LabelName(std::string_view text);

// Words the assembler reads as registers or conditions, never as expressions.
bool IsRegisterOrCondition(std::string_view upperWord);
