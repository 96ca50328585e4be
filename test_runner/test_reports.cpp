/*
 * Builds the texts of the two reports, JUnit XML and lcov coverage, as strings; writing them is
 * left to the caller. JUnitText passes names and messages through XmlText, mostly by way of
 * Attribute, so that markup characters or odd bytes in the source cannot break the XML. LcovText
 * joins the per-address instruction counts of the run with the assembler's record of which line
 * produced which code. The two share no state.
 */
#include "test_reports.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "file_access.h"

namespace {

// XmlText passes single bytes from 80H to FFH, which take the two-byte form: E9H becomes C3H A9H.
void AppendUtf8(std::string& text, uint32_t codePoint)
{
    if (codePoint < 0x80) {
        text.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        text.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        text.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// The length of the well-formed UTF-8 sequence at text[at] of a character XML allows; 0 when
// there is none.
size_t Utf8SequenceLength(std::string_view text, size_t at, uint32_t& codePoint)
{
    // Bytes are compared as unsigned, since a plain char may be negative from 80H up.
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    // Length 0 stands for a continuation byte or for C0H and C1H, which could only begin an
    // overlong form. The size test keeps the loop below from reading past the end of text.
    if (length == 0 || at + length > text.size())
        return 0;
    // The mask keeps the payload bits of the lead byte: 1FH for two bytes, 0FH for three, 07H for
    // four. E2H 82H ACH gives 2, then 82H, then 20ACH.
    codePoint = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
    }
    // The smallest code point that needs each length, indexed by length. A smaller value is an
    // overlong form: E0H 80H 80H decodes to 0, below 800H. Surrogates, FFFEH and FFFFH are refused
    // because XML does not allow them as characters.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < least[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint < 0xE000) ||
        codePoint == 0xFFFE || codePoint == 0xFFFF)
        return 0;
    return length;
}

// Begins with a space, so that calls can be strung together right after an element name.
std::string Attribute(const char* name, std::string_view value)
{
    return std::string(" ") + name + "=\"" + XmlText(value) + "\"";
}

std::string Seconds(double seconds)
{
    // Fixed notation keeps tiny times out of exponent form: 0.0000015 would otherwise come out as
    // 1.5e-06.
    std::ostringstream text;
    text.precision(6);
    text << std::fixed << seconds;
    return text.str();
}

}  // namespace

// Escapes both kinds of quotes as well, so one function serves element text and attribute values.
std::string XmlText(std::string_view text)
{
    std::string xml;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The continue statements here belong to the for loop, so an escaped character skips
        // everything below the switch.
        switch (c) {
        case '&': xml += "&amp;"; continue;
        case '<': xml += "&lt;"; continue;
        case '>': xml += "&gt;"; continue;
        case '"': xml += "&quot;"; continue;
        case '\'': xml += "&apos;"; continue;
        default: break;
        }
        if (c < 0x80) {
            // Tab, line feed and carriage return are the only characters below 20H that XML 1.0
            // permits.
            if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r')
                xml.push_back(static_cast<char>(c));
            continue;
        }
        uint32_t codePoint = 0;
        size_t length = Utf8SequenceLength(text, i, codePoint);
        if (length == 0) {
            AppendUtf8(xml, c);  // Latin-1
        } else {
            xml.append(text.substr(i, length));
            // The loop adds the last 1 itself.
            i += length - 1;
        }
    }
    return xml;
}

std::string JUnitText(const std::string& suiteName, const std::vector<ReportedTest>& tests)
{
    size_t failures = 0;
    double seconds = 0;
    for (const ReportedTest& test : tests) {
        failures += test.Passed ? 0 : 1;
        seconds += test.Seconds;
    }
    // Shared by both enclosing elements, which hold the same tests and so have the same totals.
    const std::string counts = Attribute("tests", std::to_string(tests.size())) +
                               Attribute("failures", std::to_string(failures)) + Attribute("errors", "0") +
                               Attribute("time", Seconds(seconds));
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites" + Attribute("name", "quillo-test") + counts + ">\n";
    xml += "  <testsuite" + Attribute("name", suiteName) + counts + Attribute("skipped", "0") + ">\n";
    for (const ReportedTest& test : tests) {
        xml += "    <testcase" + Attribute("name", test.Name) + Attribute("classname", suiteName) +
               Attribute("file", test.File) + Attribute("line", std::to_string(test.Line)) +
               Attribute("time", Seconds(test.Seconds)) +
               ">\n";
        xml += "      <properties><property" + Attribute("name", "cycles") +
               Attribute("value", std::to_string(test.Cycles)) + "/></properties>\n";
        if (!test.Passed) {
            std::string body;
            for (const ReportedTest::Failure& failure : test.Failures)
                body.append(failure.Where).append(": ").append(failure.Text).append("\n");
            // The attribute carries just the first failure and the body lists them all. A test
            // that is not Passed must therefore have at least one entry in Failures, as front() on
            // an empty vector is undefined.
            xml += "      <failure" + Attribute("message", test.Failures.front().Text) +
                   Attribute("type", "check") + ">" + XmlText(body) + "</failure>\n";
        }
        xml += "      <system-out>" + std::to_string(test.Cycles) + " T-states</system-out>\n";
        xml += "    </testcase>\n";
    }
    xml += "  </testsuite>\n</testsuites>\n";
    return xml;
}

std::string LcovText(const RunState& state, const InstructionCounts& counts, uint16_t loadAddress)
{
    // file -> line in that file -> instructions begun at the line's first byte
    std::map<int, std::map<int, uint64_t>> lines;
    // Both containers are indexed by the same line number, so the walk stops at the end of the
    // shorter one.
    const size_t loaded = std::min(state.LineCodes.size(), state.RawLines.size());
    for (size_t line = 0; line < loaded; ++line) {
        const LineCode& code = state.LineCodes[line];
        if (code.Row == 0 || code.Size == 0)
            continue;
        const LineOrigin& origin = state.RawLines.Origin(line);
        const uint16_t address = static_cast<uint16_t>(loadAddress + code.CodeIndex);
        // Adds rather than assigns, because several assembled lines can come from the same line of
        // a file; their counts are summed. The address wraps at 64 KiB and so stays within counts.
        lines[origin.File][origin.Line] += counts[address];
    }
    std::string text;
    for (const auto& [file, hits] : lines) {
        if (file < 0 || static_cast<size_t>(file) >= state.OriginFiles.size())
            continue;
        namespace fs = std::filesystem;
        // With an error code, absolute reports a failure there instead of throwing.
        std::error_code error;
        const fs::path path = fs::absolute(ResolveSourcePath(state.OriginFiles[static_cast<size_t>(file)].Path), error);
        text += "TN:\nSF:" + path.lexically_normal().string() + "\n";
        size_t hit = 0;
        for (const auto& [line, count] : hits) {
            text += "DA:" + std::to_string(line) + "," + std::to_string(count) + "\n";
            hit += count > 0 ? 1 : 0;
        }
        text += "LF:" + std::to_string(hits.size()) + "\nLH:" + std::to_string(hit) + "\nend_of_record\n";
    }
    return text;
}
