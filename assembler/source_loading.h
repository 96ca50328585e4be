// Reading the main source and its include files into SourceLines.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"
#include "run_state.h"

// Loads SourceFile; leaves the line count in SourceLineCount and returns it.
int LoadSource(RunState& state);

struct Loader;

// Loading that may go on beside pass 1. Start loads SourceFile as LoadSource does, at once,
// or, for a large main source where a second CPU is there, opens it and reads its lines on
// a thread of their own: then it sets state.LoadingBeside and returns true, and pass 1 takes
// each line as it is loaded (SourceLines.AwaitLine). Loading writes nothing but its own
// records meanwhile; its errors and the include list wait for Finish, which pass 1 calls
// once it has taken every line, or the records before pass 1 writes to the report's lists.
// The object outlives the passes.
class SourceLoading final : public LoadingBesidePasses {
public:
    explicit SourceLoading(RunState& state);
    ~SourceLoading();
    SourceLoading(const SourceLoading&) = delete;
    SourceLoading& operator=(const SourceLoading&) = delete;

    bool Start();
    void Finish(RunState& state) override;

    // The main file's lines and bytes, once started.
    size_t MainFileLines() const { return mainFileLines_; }
    size_t MainFileBytes() const { return mainFileBytes_; }

private:
    RunState& state_;
    std::unique_ptr<Loader> loader_;
    size_t mainFileLines_ = 0;
    size_t mainFileBytes_ = 0;
    int32_t passAtStart_ = 0;
    int32_t lineIndexAtStart_ = 0;
    bool noErrorAtStart_ = false;
    std::exception_ptr thrown_;  // by the loading thread's reading
    SideTask task_;  // last: the thread ends before what it uses goes
};

// The lines of a file's bytes as loading reads them, before normalisation: a line ends
// at LF, at NUL or at the end, and carriage returns are dropped wherever they stand.
std::vector<std::string> SplitSourceLines(std::string_view bytes);
