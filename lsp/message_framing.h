// The base protocol of the language server: messages framed by a Content-Length header.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

// Splits the bytes that arrive on the input into message bodies. Malformed framing never
// stops the reading: a header block without a usable Content-Length is dropped whole, and
// reading goes on after its blank line.
class MessageReader {
public:
    // The largest body accepted by default; a longer one is skipped unread.
    static constexpr size_t DefaultMostBodyBytes = size_t{256} << 20;

    explicit MessageReader(size_t mostBodyBytes = DefaultMostBodyBytes) : mostBodyBytes_(mostBodyBytes) {}

    void Feed(std::string_view bytes);

    // Moves the next complete body into body; false when none is complete yet.
    bool Next(std::string& body);

    // Header blocks dropped so far, for the log.
    int DroppedHeaders() const { return droppedHeaders_; }

private:
    size_t mostBodyBytes_;
    std::string buffer_;
    size_t start_ = 0;        // first unread byte of buffer_
    size_t skipping_ = 0;     // bytes of an oversized body still to skip
    int droppedHeaders_ = 0;
};

// The framed form of a body, ready to write.
std::string FrameMessage(std::string_view body);
// The header that goes before a body of that many bytes.
std::string FrameHeader(size_t bodyBytes);
