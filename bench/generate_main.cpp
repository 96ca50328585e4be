// Writes a benchmark source: quillo_bench_source [--lines N] [--seed S]
// [--budget-lines M] [--extra-labels PERCENT] [--out FILE] (standard output without --out). The figures go to
// standard error.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "source_generator.h"

namespace {

// The text is built whole in memory from the parsed options before the output is opened, so a
// usage error leaves an existing file as it was. The exit status is 2 for bad usage, 1 when the
// output cannot be opened or written, and 0 otherwise.
bool WriteAll(std::FILE* file, const std::string& text)
{
    // With an item size of 1, fwrite returns a byte count, so a short write shows as a smaller
    // number; empty text compares 0 with 0 and succeeds.
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

}  // namespace

int main(int argc, char** argv)
{
    BenchSourceOptions options;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        std::string_view option = argv[i];
        // Null for the last argument, so an option without its value falls through to the usage
        // message.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (option == "--lines" && value)
            options.Lines = std::atoi(value);
        else if (option == "--seed" && value)
            options.Seed = std::strtoull(value, nullptr, 10);
        else if (option == "--budget-lines" && value)
            options.BudgetLines = std::atoi(value);
        else if (option == "--extra-labels" && value)
            options.ExtraLabelPercent = std::atoi(value);
        else if (option == "--out" && value)
            out = value;
        else {
            std::fprintf(stderr, "usage: %s [--lines N] [--seed S] [--budget-lines M] [--extra-labels PERCENT] [--out FILE]\n", argv[0]);
            return 2;
        }
        ++i;
    }

    BenchSourceFigures figures;
    std::string text = GenerateBenchSource(options, &figures);
    std::FILE* file = out.empty() ? stdout : std::fopen(out.c_str(), "wb");
    // The order matters: fclose flushes what is still buffered, so a full disk may show only
    // there.
    if (!file || !WriteAll(file, text) || (file != stdout && std::fclose(file) != 0)) {
        std::fprintf(stderr, "cannot write %s\n", out.empty() ? "standard output" : out.c_str());
        return 1;
    }
    std::fprintf(stderr, "%d lines, %d labels, %d code bytes, %d listing lines, %d instructions\n",
                 figures.Lines, figures.Labels, figures.CodeBytes, figures.ListingLines, figures.Instructions);
    return 0;
}
