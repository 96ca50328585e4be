#include "image_inspector.h"

#include "extra_outputs.h"
#include "file_access.h"
#include "native_paths.h"
#include "hex_text.h"

namespace {

constexpr size_t LeaderLength = 128;
constexpr uint8_t LeaderByte = 0x80;
constexpr size_t SyncLength = 5;
constexpr uint8_t SyncByte = 0xFE;
constexpr size_t FileTypeOffset = LeaderLength + SyncLength;  // 133
constexpr uint8_t FileTypeByte = 0xF1;
constexpr size_t NameOffset = FileTypeOffset + 1;  // 134
constexpr size_t LongestName = 16;
constexpr size_t TrailerZeros = 20;
constexpr size_t TrailerLength = 2 + TrailerZeros;

uint8_t ByteAt(std::string_view image, size_t offset)
{
    return static_cast<uint8_t>(image[offset]);
}

int32_t WordAt(std::string_view image, size_t offset)
{
    return (ByteAt(image, offset) << 8) | ByteAt(image, offset + 1);
}

bool Fail(ImageInspection& inspection, const char* field, std::string problem)
{
    inspection.Field = field;
    inspection.Problem = std::move(problem);
    return false;
}

std::string CutShort(size_t length, const char* where)
{
    return "the file ends after " + std::to_string(length) + " bytes, " + where + ": the image is cut short";
}

// Bytes that must all hold one value; the first one that does not is named.
bool CheckRun(ImageInspection& inspection, std::string_view image, size_t offset, size_t count, uint8_t value,
              const char* field, const char* what)
{
    for (size_t i = offset; i < offset + count; ++i)
        if (ByteAt(image, i) != value)
            return Fail(inspection, field,
                        "byte " + std::to_string(i) + " is " + HexByte(ByteAt(image, i)) + " where " + what + " has " +
                            HexByte(value));
    return true;
}

bool Inspect(ImageInspection& inspection, std::string_view image)
{
    const size_t length = image.size();
    if (length == 0)
        return Fail(inspection, "leader", "the file is empty");
    if (!CheckRun(inspection, image, 0, std::min(length, LeaderLength), LeaderByte, "leader",
                  "the leader of 128 bytes"))
        return false;
    if (length < LeaderLength)
        return Fail(inspection, "leader", CutShort(length, "inside the leader of 128 80H bytes"));
    if (!CheckRun(inspection, image, LeaderLength, std::min(length - LeaderLength, SyncLength), SyncByte, "sync",
                  "the sync of 5 bytes"))
        return false;
    if (length < FileTypeOffset)
        return Fail(inspection, "sync", CutShort(length, "inside the sync of 5 FEH bytes"));
    if (length == FileTypeOffset)
        return Fail(inspection, "file type", CutShort(length, "before the file type"));
    if (ByteAt(image, FileTypeOffset) != FileTypeByte)
        return Fail(inspection, "file type", "the file type is " + HexByte(ByteAt(image, FileTypeOffset)) +
                                                 ", not F1H: not a program image");

    size_t n = 0;
    while (NameOffset + n < length && n <= LongestName && ByteAt(image, NameOffset + n) != 0)
        ++n;
    if (n > LongestName)
        return Fail(inspection, "name", "no 00H ends the program name within its 16 characters");
    if (NameOffset + n >= length)
        return Fail(inspection, "name", CutShort(length, "inside the program name"));
    inspection.Name.assign(image.substr(NameOffset, n));

    const size_t startOffset = NameOffset + n + 1;
    const size_t dataOffset = startOffset + 4;
    if (length < dataOffset)
        return Fail(inspection, "addresses", CutShort(length, "inside the start and end addresses"));
    inspection.HeaderRead = true;
    inspection.Start = WordAt(image, startOffset);
    inspection.End = WordAt(image, startOffset + 2);
    inspection.Size = (inspection.End - inspection.Start) & 0xFFFF;

    // The data field carries S + 1 bytes (the code and the byte past it); what lies between it
    // and the 22 bytes of the trailer is padding.
    const size_t dataLength = static_cast<size_t>(inspection.Size) + 1;
    if (length < dataOffset + dataLength)
        return Fail(inspection, "code",
                    CutShort(length, ("inside the code: the addresses " + HexWord(inspection.Start) + " to " +
                                      HexWord(inspection.End) + " need " + std::to_string(dataLength) +
                                      " bytes of data from byte " + std::to_string(dataOffset))
                                         .c_str()));
    if (length < dataOffset + dataLength + TrailerLength)
        return Fail(inspection, "trailer",
                    CutShort(length, "inside the trailer of a 2-byte checksum and 20 00H bytes"));
    inspection.LayoutRead = true;
    const size_t trailerOffset = length - TrailerLength;
    inspection.Padding = static_cast<int64_t>(trailerOffset - dataOffset - dataLength);
    inspection.Checksum = WordAt(image, trailerOffset);
    inspection.Code.assign(image.substr(dataOffset, dataLength - 1));
    int32_t sum = 0;
    for (char c : image.substr(dataOffset, dataLength))
        sum += static_cast<uint8_t>(c);
    inspection.CodeSum = sum & 0xFFFF;

    // A trailer that is not 20 zeros: the file was cut short inside its padding or its trailer,
    // or has bytes added after it.
    for (size_t i = trailerOffset + 2; i < length; ++i)
        if (ByteAt(image, i) != 0)
            return Fail(inspection, "trailer",
                        "byte " + std::to_string(i) + " is " + HexByte(ByteAt(image, i)) +
                            " where the last 20 bytes are 00H: the image is cut short or has bytes added");
    for (size_t i = dataOffset + dataLength; i < trailerOffset; ++i)
        if (ByteAt(image, i) != 0)
            return Fail(inspection, "padding",
                        "byte " + std::to_string(i) + " is " + HexByte(ByteAt(image, i)) +
                            " between the code and the checksum, where only 00H padding belongs: more code than"
                            " the end address " + HexWord(inspection.End) + " counts, or bytes added");
    if (inspection.Checksum == inspection.CodeSum)
        return true;
    if (inspection.Checksum == 0) {
        inspection.FromFailedRun = true;
        return true;
    }
    return Fail(inspection, "checksum",
                "the trailer holds " + HexWord(inspection.Checksum) + " but the code sums to " +
                    HexWord(inspection.CodeSum));
}

std::string Counted(int64_t count, const char* singular, const char* plural)
{
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

}  // namespace

ImageInspection InspectImage(std::string_view image)
{
    ImageInspection inspection;
    inspection.Sound = Inspect(inspection, image);
    return inspection;
}

int RunInspect(const RunOptions& options, TextOut& out, TextOut& err)
{
    FileContents file = ReadWholeFile(options.InspectImage);
    if (file.Status != FileStatus::Ok) {
        err << "quillo-run: " << options.InspectImage << ": "
            << (file.Status == FileStatus::Missing ? "no such file" : "cannot be read") << "\n";
        return 2;
    }
    ImageInspection inspection = InspectImage(file.Bytes);
    out << AccountNameColumn("image") << options.InspectImage << " ("
        << Counted(static_cast<int64_t>(file.Bytes.size()), "byte", "bytes") << ")\n";
    if (inspection.HeaderRead) {
        out << AccountNameColumn("name") << inspection.Name << "\n"
            << AccountNameColumn("start") << Hex4(inspection.Start) << "H\n"
            << AccountNameColumn("end") << Hex4(inspection.End) << "H\n"
            << AccountNameColumn("code size") << Hex4(inspection.Size) << "H ("
            << Counted(inspection.Size, "byte", "bytes") << ")\n";
    }
    if (inspection.LayoutRead) {
        out << AccountNameColumn("padding") << Counted(inspection.Padding, "byte", "bytes") << "\n"
            << AccountNameColumn("checksum") << Hex4(inspection.Checksum) << "H";
        if (inspection.FromFailedRun)
            out << " (the run that wrote it had fatal errors; the code sums to " << Hex4(inspection.CodeSum)
                << "H)";
        else if (inspection.Sound)
            out << " (the code sums to it)";
        out << "\n";
    }
    out.Flush();
    if (!inspection.Sound) {
        err << "quillo-run: " << options.InspectImage << ": " << inspection.Field << ": " << inspection.Problem
            << "\n";
        if (!options.BinFile.empty() || !options.HexFile.empty())
            err << "quillo-run: the code of a damaged image is not taken out\n";
        return 1;
    }
    out << "The image is sound.\n";

    int status = 0;
    auto write = [&](const std::string& name, const char* what, const std::string& bytes) {
        if (name.empty())
            return;
        if (!WriteFileReplacing(name, bytes)) {
            err << "quillo-run: the " << what << " could not be written: " << name << "\n";
            status = 2;
            return;
        }
        out << AccountNameColumn(what) << name << " (" << Counted(static_cast<int64_t>(bytes.size()), "byte", "bytes")
            << ")\n";
    };
    write(options.BinFile, "binary", inspection.Code);
    write(options.HexFile, "Intel HEX", IntelHexText(inspection.Code, inspection.Start, -1));
    return status;
}
