/*
 * Appends output to the string when one was given, otherwise writes it to the stream.
 */
#include "text_out.h"

void TextOut::Write(const char* bytes, size_t count)
{
    if (Text) {
        Text->append(bytes, count);
        return;
    }
    if (FlushedFirst)
        std::fflush(FlushedFirst);
    std::fwrite(bytes, 1, count, File);
}

void TextOut::Flush()
{
    if (File)
        std::fflush(File);
}
