/*
 * Cuts a byte stream into message bodies and writes the header for outgoing ones. Feed appends
 * whatever arrived, in pieces of any size; Next is then called until it returns false, since one
 * piece may complete several messages. start_ marks how far the buffer has been read, and
 * skipping_ carries an oversized body over to later pieces.
 */
#include "message_framing.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace {

// The value of a Content-Length header line, or -1 when the line is no such header.
int64_t ContentLengthOf(std::string_view line)
{
    // Lower case, as the line's characters are lowered before comparing; the colon is part of the
    // name, so a space before it makes the line another header.
    constexpr std::string_view Name = "content-length:";
    if (line.size() < Name.size())
        return -1;
    for (size_t i = 0; i < Name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != Name[i])
            return -1;
    std::string_view value = line.substr(Name.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
        value.remove_suffix(1);
    // Eighteen digits stay below the int64_t limit of about 9.22e18, so the sum below cannot
    // overflow.
    if (value.empty() || value.size() > 18)
        return -1;
    int64_t length = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return -1;
        length = length * 10 + (c - '0');
    }
    return length;
}

}  // namespace

void MessageReader::Feed(std::string_view bytes)
{
    // While bytes are left to skip, the buffer holds nothing unread, so the front of the new bytes
    // belongs to the oversized body.
    if (skipping_ > 0) {
        size_t skipped = std::min(skipping_, bytes.size());
        skipping_ -= skipped;
        bytes.remove_prefix(skipped);
    }
    // Drop what has been read before the buffer grows again.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        // Waiting until half the buffer has been read keeps the moving of the rest cheap when many
        // small messages arrive.
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

bool MessageReader::Next(std::string& body)
{
    while (skipping_ == 0 && start_ < buffer_.size()) {
        // The header block ends at the first empty line; a lone LF is taken for CR LF.
        size_t end = buffer_.find("\n\r\n", start_);
        size_t bare = buffer_.find("\n\n", start_);
        // npos is the largest size_t, so min takes the ending that was found. For "Content-Length:
        // 2", CR LF, CR LF the match is at 18 and the body starts at 21.
        size_t blockEnd = std::min(end == std::string::npos ? end : end + 3, bare == std::string::npos ? bare : bare + 2);
        if (start_ + 2 <= buffer_.size() && buffer_.compare(start_, 2, "\r\n") == 0)
            blockEnd = start_ + 2;  // a stray blank line between messages
        if (blockEnd == std::string::npos) {
            // A header block that grows without end is no header block.
            if (buffer_.size() - start_ > 64 * 1024) {
                ++droppedHeaders_;
                start_ = buffer_.size();
            }
            return false;
        }

        int64_t length = -1;
        size_t lineStart = start_;
        while (lineStart < blockEnd) {
            // Always found, because the block itself ends with a line feed.
            size_t lineEnd = buffer_.find('\n', lineStart);
            int64_t value = ContentLengthOf(std::string_view(buffer_).substr(lineStart, lineEnd - lineStart));
            // The last usable header wins when there are several.
            if (value >= 0)
                length = value;
            lineStart = lineEnd + 1;
        }
        if (length < 0) {
            ++droppedHeaders_;
            start_ = blockEnd;
            continue;
        }
        if (static_cast<uint64_t>(length) > mostBodyBytes_) {
            ++droppedHeaders_;
            size_t available = buffer_.size() - blockEnd;
            // With 1000 bytes announced over a limit of 500 and 200 of them here, start_ moves to
            // the buffer's end and skipping_ becomes 800, which ends the loop.
            size_t skipped = std::min(available, static_cast<size_t>(length));
            start_ = blockEnd + skipped;
            skipping_ = static_cast<size_t>(length) - skipped;
            continue;
        }
        // start_ stays at the header, which is parsed again once more bytes are fed.
        if (buffer_.size() - blockEnd < static_cast<size_t>(length))
            return false;
        body.assign(buffer_, blockEnd, static_cast<size_t>(length));
        start_ = blockEnd + static_cast<size_t>(length);
        return true;
    }
    return false;
}

std::string FrameHeader(size_t bodyBytes)
{
    return "Content-Length: " + std::to_string(bodyBytes) + "\r\n\r\n";
}

std::string FrameMessage(std::string_view body)
{
    std::string framed = FrameHeader(body.size());
    framed.append(body);
    return framed;
}
