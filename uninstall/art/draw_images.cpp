// Draws the wizard's pictures and writes them in the forms the resource compiler reads:
//   logo.bmp       47 x 41, 24 bits a pixel: a cassette with a red "remove" badge
//   uninstall.ico  one 32 x 32 image of 256 colours, the same motif on a clear background
// Usage: draw_images OUTPUT_FOLDER. The files it writes are kept beside this source, so
// the build never runs it; run it again after changing the drawing.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Colour {
    int Red;
    int Green;
    int Blue;
};

// One sample of a drawing: a colour, or nothing where the background shows through.
struct Sample {
    bool Opaque;
    Colour Paint;
};

// Where the cassette and the badge lie on a canvas, in pixels.
struct Layout {
    double Left, Top, Width, Height;  // the cassette
    double BadgeX, BadgeY, BadgeRadius;
};

constexpr Colour CassetteBody{58, 64, 76};
constexpr Colour CassetteBase{92, 100, 116};
constexpr Colour Label{242, 230, 198};
constexpr Colour LabelStripe{232, 122, 36};
constexpr Colour Tape{112, 72, 40};
constexpr Colour Reel{238, 238, 238};
constexpr Colour Hub{52, 52, 56};
constexpr Colour BadgeRed{204, 36, 36};
constexpr Colour White{255, 255, 255};

bool InsideRoundedBox(double x, double y, double left, double top, double right, double bottom,
                      double radius)
{
    if (x < left || x >= right || y < top || y >= bottom)
        return false;
    double cornerX = x < left + radius ? left + radius : (x > right - radius ? right - radius : x);
    double cornerY = y < top + radius ? top + radius : (y > bottom - radius ? bottom - radius : y);
    double dx = x - cornerX;
    double dy = y - cornerY;
    return dx * dx + dy * dy <= radius * radius;
}

bool InsideCircle(double x, double y, double centreX, double centreY, double radius)
{
    double dx = x - centreX;
    double dy = y - centreY;
    return dx * dx + dy * dy <= radius * radius;
}

// The motif at one point of the canvas; later shapes paint over earlier ones.
Sample DrawMotif(const Layout& layout, double x, double y)
{
    Sample sample{false, {0, 0, 0}};
    // Cassette coordinates: u across, v down, both 0 to 1.
    double u = (x - layout.Left) / layout.Width;
    double v = (y - layout.Top) / layout.Height;
    double h = layout.Height;
    double right = layout.Left + layout.Width;
    double bottom = layout.Top + layout.Height;

    if (InsideRoundedBox(x, y, layout.Left, layout.Top, right, bottom, 0.12 * h)) {
        sample = {true, CassetteBody};
        if (u >= 0.07 && u < 0.93 && v >= 0.09 && v < 0.64)
            sample.Paint = v >= 0.14 && v < 0.24 ? LabelStripe : Label;
        if (u >= 0.26 && u < 0.74 && v >= 0.33 && v < 0.57)
            sample.Paint = Tape;
        double reelY = layout.Top + 0.45 * h;
        for (double reelU : {0.33, 0.67}) {
            double reelX = layout.Left + reelU * layout.Width;
            if (InsideCircle(x, y, reelX, reelY, 0.17 * h))
                sample.Paint = InsideCircle(x, y, reelX, reelY, 0.07 * h) ? Hub : Reel;
        }
        // The head opening at the bottom edge narrows upwards.
        double inset = 0.16 + (1.0 - v) * 0.25;
        if (v >= 0.72 && u >= inset && u < 1.0 - inset) {
            sample.Paint = CassetteBase;
            for (double holeU : {0.34, 0.66})
                if (InsideCircle(x, y, layout.Left + holeU * layout.Width, layout.Top + 0.86 * h, 0.055 * h))
                    sample.Paint = CassetteBody;
        }
    }

    double badgeRadius = layout.BadgeRadius;
    if (InsideCircle(x, y, layout.BadgeX, layout.BadgeY, badgeRadius + 1.0))
        sample = {true, White};
    if (InsideCircle(x, y, layout.BadgeX, layout.BadgeY, badgeRadius)) {
        sample = {true, BadgeRed};
        double dx = x - layout.BadgeX;
        double dy = y - layout.BadgeY;
        if (dx > -0.6 * badgeRadius && dx < 0.6 * badgeRadius && dy > -0.17 * badgeRadius &&
            dy < 0.17 * badgeRadius)
            sample.Paint = White;
    }
    return sample;
}

// Averages 4 x 4 samples over each pixel. Coverage is the number of opaque samples (0 to 16).
constexpr int SamplesPerSide = 4;

struct Pixel {
    Colour Paint;
    int Coverage;
};

Pixel SamplePixel(const Layout& layout, int column, int row, Colour background, bool hasBackground)
{
    int red = 0, green = 0, blue = 0, coverage = 0;
    for (int sy = 0; sy < SamplesPerSide; ++sy) {
        for (int sx = 0; sx < SamplesPerSide; ++sx) {
            double x = column + (sx + 0.5) / SamplesPerSide;
            double y = row + (sy + 0.5) / SamplesPerSide;
            Sample sample = DrawMotif(layout, x, y);
            if (sample.Opaque)
                ++coverage;
            Colour paint = sample.Opaque ? sample.Paint : background;
            if (sample.Opaque || hasBackground) {
                red += paint.Red;
                green += paint.Green;
                blue += paint.Blue;
            }
        }
    }
    int counted = hasBackground ? SamplesPerSide * SamplesPerSide : coverage;
    if (counted == 0)
        return {{0, 0, 0}, 0};
    return {{(red + counted / 2) / counted, (green + counted / 2) / counted, (blue + counted / 2) / counted},
            coverage};
}

void PutWord(std::vector<std::uint8_t>& bytes, unsigned value)
{
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void PutLong(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    PutWord(bytes, value & 0xFFFF);
    PutWord(bytes, value >> 16);
}

void PutInfoHeader(std::vector<std::uint8_t>& bytes, int width, int height, int bitsPerPixel,
                   std::uint32_t imageSize)
{
    PutLong(bytes, 40);
    PutLong(bytes, static_cast<std::uint32_t>(width));
    PutLong(bytes, static_cast<std::uint32_t>(height));
    PutWord(bytes, 1);  // planes
    PutWord(bytes, static_cast<unsigned>(bitsPerPixel));
    PutLong(bytes, 0);  // no compression
    PutLong(bytes, imageSize);
    PutLong(bytes, 0);
    PutLong(bytes, 0);
    PutLong(bytes, 0);
    PutLong(bytes, 0);
}

// Rows of a Windows bitmap are stored bottom row first, each padded to 4 bytes.
int PaddedRow(int bytesPerRow)
{
    return (bytesPerRow + 3) / 4 * 4;
}

std::vector<std::uint8_t> DrawLogo()
{
    constexpr int Width = 47;
    constexpr int Height = 41;
    const Layout layout{3.0, 6.0, 38.0, 24.0, 35.5, 30.5, 8.0};
    int rowSize = PaddedRow(Width * 3);
    std::uint32_t imageSize = static_cast<std::uint32_t>(rowSize * Height);

    std::vector<std::uint8_t> bytes;
    bytes.push_back('B');
    bytes.push_back('M');
    PutLong(bytes, 14 + 40 + imageSize);
    PutLong(bytes, 0);
    PutLong(bytes, 14 + 40);
    PutInfoHeader(bytes, Width, Height, 24, imageSize);
    for (int row = Height - 1; row >= 0; --row) {
        // A sky that lightens downwards.
        Colour background{44 + row * 2, 96 + row * 2, 168 + row * 2};
        for (int column = 0; column < Width; ++column) {
            Pixel pixel = SamplePixel(layout, column, row, background, true);
            bytes.push_back(static_cast<std::uint8_t>(pixel.Paint.Blue));
            bytes.push_back(static_cast<std::uint8_t>(pixel.Paint.Green));
            bytes.push_back(static_cast<std::uint8_t>(pixel.Paint.Red));
        }
        for (int pad = Width * 3; pad < rowSize; ++pad)
            bytes.push_back(0);
    }
    return bytes;
}

// 256 colours: the 16 of the standard Windows palette, a 6 x 6 x 6 colour cube and 24 greys.
std::array<Colour, 256> IconPalette()
{
    std::array<Colour, 256> palette{};
    const Colour standard[16] = {
        {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},   {0, 0, 128},   {128, 0, 128},
        {0, 128, 128},   {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
        {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
    };
    int entry = 0;
    for (const Colour& colour : standard)
        palette[entry++] = colour;
    for (int red = 0; red < 6; ++red)
        for (int green = 0; green < 6; ++green)
            for (int blue = 0; blue < 6; ++blue)
                palette[entry++] = {red * 51, green * 51, blue * 51};
    for (int grey = 0; grey < 24; ++grey)
        palette[entry++] = {8 + grey * 10, 8 + grey * 10, 8 + grey * 10};
    return palette;
}

int NearestEntry(const std::array<Colour, 256>& palette, Colour colour)
{
    int best = 0;
    int bestDistance = 1 << 30;
    for (int entry = 0; entry < 256; ++entry) {
        int dr = palette[entry].Red - colour.Red;
        int dg = palette[entry].Green - colour.Green;
        int db = palette[entry].Blue - colour.Blue;
        int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = entry;
            bestDistance = distance;
        }
    }
    return best;
}

std::vector<std::uint8_t> DrawIcon()
{
    constexpr int Size = 32;
    const Layout layout{1.0, 5.0, 30.0, 19.0, 24.5, 24.5, 6.0};
    std::array<Colour, 256> palette = IconPalette();
    int colourRow = PaddedRow(Size);
    int maskRow = PaddedRow(Size / 8);
    std::uint32_t imageSize = static_cast<std::uint32_t>(40 + 256 * 4 + (colourRow + maskRow) * Size);

    std::vector<std::uint8_t> colours;
    std::vector<std::uint8_t> mask;
    for (int row = Size - 1; row >= 0; --row) {
        std::uint32_t maskBits = 0;
        for (int column = 0; column < Size; ++column) {
            Pixel pixel = SamplePixel(layout, column, row, {0, 0, 0}, false);
            // A pixel at least half covered is drawn; the rest is clear (mask bit set, colour 0).
            bool drawn = pixel.Coverage * 2 >= SamplesPerSide * SamplesPerSide;
            colours.push_back(static_cast<std::uint8_t>(drawn ? NearestEntry(palette, pixel.Paint) : 0));
            if (!drawn)
                maskBits |= 0x80000000u >> column;
        }
        for (int shift = 24; shift >= 0; shift -= 8)
            mask.push_back(static_cast<std::uint8_t>((maskBits >> shift) & 0xFF));
    }

    std::vector<std::uint8_t> bytes;
    PutWord(bytes, 0);  // reserved
    PutWord(bytes, 1);  // an icon
    PutWord(bytes, 1);  // one image
    bytes.push_back(Size);
    bytes.push_back(Size);
    bytes.push_back(0);  // 0 colours in the entry means 256
    bytes.push_back(0);
    PutWord(bytes, 1);  // planes
    PutWord(bytes, 8);  // bits a pixel
    PutLong(bytes, imageSize);
    PutLong(bytes, 6 + 16);
    // The image's height counts the colour rows and the mask rows.
    PutInfoHeader(bytes, Size, Size * 2, 8, static_cast<std::uint32_t>((colourRow + maskRow) * Size));
    for (const Colour& colour : palette) {
        bytes.push_back(static_cast<std::uint8_t>(colour.Blue));
        bytes.push_back(static_cast<std::uint8_t>(colour.Green));
        bytes.push_back(static_cast<std::uint8_t>(colour.Red));
        bytes.push_back(0);
    }
    bytes.insert(bytes.end(), colours.begin(), colours.end());
    bytes.insert(bytes.end(), mask.begin(), mask.end());
    return bytes;
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_images OUTPUT_FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    if (!WriteBytes(folder + "/logo.bmp", DrawLogo()) || !WriteBytes(folder + "/uninstall.ico", DrawIcon())) {
        std::fprintf(stderr, "draw_images: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
