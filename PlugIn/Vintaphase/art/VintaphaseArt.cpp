// Draws the phaser page's bitmaps (ids 201 to 211) as 24-bit BMP files and writes the resource
// script that lists them. The artwork is simple and of the listed sizes; each knob frame and
// each power-button image carries a marker pixel at its top left (knob frames: red = 4 x the
// frame index) so that a test can tell which one is on screen.
// Usage: VintaphaseArt <output folder>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Paints each bitmap in memory, encodes it as a BMP and lists it in a script. The drawing
// functions return finished images by value; main pairs them with their resource ids in one table
// and hands each to Save, which writes one file per entry. Pixels stay top row first in R, G, B
// order until Save turns them into the file's bottom-up B, G, R layout. The script is written
// last, after every bitmap has been saved.
struct Image
{
    int width;
    int height;
    std::vector<uint8_t> rgb; // top row first

    Image(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, 0) {}
    void Set(int x, int y, uint32_t colour)
    {
        // Clipping matters for x as much as for y: in a 34-pixel-wide image, x = 34 on row 0 would
        // otherwise land on the first pixel of row 1.
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        p[0] = static_cast<uint8_t>(colour >> 16);
        p[1] = static_cast<uint8_t>(colour >> 8);
        p[2] = static_cast<uint8_t>(colour);
    }
    void Fill(int x0, int y0, int w, int h, uint32_t colour)
    {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                Set(x, y, colour);
    }
};

void Put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first keeps the whole value little-endian on any host: 1198 (0x4AE) becomes AE 04 00
// 00.
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

bool Save(const Image& image, const std::string& path)
{
    // BMP rows are padded to a multiple of 4 bytes. A 34-pixel row holds 102 bytes and gets a
    // stride of 104; 11 such rows make 1144 bytes of pixels and a file of 1198.
    const uint32_t stride = (static_cast<uint32_t>(image.width) * 3 + 3) & ~3u;
    const uint32_t size = stride * static_cast<uint32_t>(image.height);
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    Put32(b, 14 + 40 + size);
    Put32(b, 0);
    Put32(b, 14 + 40);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(image.width));
    Put32(b, static_cast<uint32_t>(image.height)); // bottom-up
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, 0);
    Put32(b, size);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    for (int y = image.height - 1; y >= 0; --y)
    {
        const uint8_t* row = &image.rgb[static_cast<size_t>(y) * image.width * 3];
        for (int x = 0; x < image.width; ++x)
        {
            b.push_back(row[x * 3 + 2]); // B G R
            b.push_back(row[x * 3 + 1]);
            b.push_back(row[x * 3 + 0]);
        }
        for (uint32_t pad = static_cast<uint32_t>(image.width) * 3; pad < stride; ++pad)
            b.push_back(0);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose stands first in the test so that the file is closed even after a short write; an
    // error while flushing counts as a failure too.
    return std::fclose(f) == 0 && ok;
}

Image Panel()
{
    Image image(600, 100);
    // Every 4 rows all three channels rise by one, 24 steps at most: 0x303848 ends as 0x485060,
    // with no carry from one channel into the next.
    for (int y = 0; y < 100; ++y)
        image.Fill(0, y, 600, 1, 0x303848 + static_cast<uint32_t>(y / 4) * 0x010101);
    image.Fill(0, 0, 600, 2, 0x8090A0);
    image.Fill(0, 98, 600, 2, 0x101418);
    return image;
}

Image Display(int width, uint32_t colour)
{
    Image image(width, 11);
    image.Fill(0, 0, width, 11, colour);
    return image;
}

// 64 frames of 34 x 31: a round knob with its pointer from -135 to +135 degrees.
Image KnobStrip(uint32_t body, uint32_t pointer)
{
    Image image(64 * 34, 31);
    for (int frame = 0; frame < 64; ++frame)
    {
        const int x0 = frame * 34;
        const double cx = x0 + 16.5, cy = 15.0;
        for (int y = 0; y < 31; ++y)
            for (int x = x0; x < x0 + 34; ++x)
            {
                double d = std::hypot(x - cx, y - cy);
                image.Set(x, y, d <= 13.0 ? body : d <= 14.0 ? 0x101010 : 0x303848);
            }
        // Dividing by 63 rather than 64 lets the last frame reach +135 degrees. Zero points
        // straight up and positive angles turn clockwise, hence sine for x and minus cosine for y.
        const double angle = (-135.0 + 270.0 * frame / 63.0) * M_PI / 180.0;
        for (double r = 3.0; r <= 12.0; r += 0.25)
            image.Set(static_cast<int>(std::lround(cx + r * std::sin(angle))), static_cast<int>(std::lround(cy - r * std::cos(angle))), pointer);
        // Drawn last, on a corner outside the knob's circle, so nothing paints over it. Frame 63
        // gives 252, which still fits the red byte.
        image.Set(x0, 0, static_cast<uint32_t>(frame * 4) << 16); // marker: red = 4 x frame
    }
    return image;
}

Image PowerButton(uint32_t colour, bool pressed)
{
    Image image(26, 26);
    image.Fill(0, 0, 26, 26, 0x202020);
    // A pressed button shows its face one pixel further right and down.
    image.Fill(pressed ? 4 : 3, pressed ? 4 : 3, 19, 19, colour);
    image.Set(0, 0, colour); // marker
    return image;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: VintaphaseArt <output folder>\n");
        return 2;
    }
    const std::string out = argv[1];
    struct Entry
    {
        int id;
        Image image;
    } entries[] = {
        {201, Panel()},
        {202, Display(34, 0x182018)},
        {203, Display(40, 0xC8C090)},
        {204, Display(34, 0x201818)},
        {205, KnobStrip(0x9A8C70, 0x000000)},
        {206, KnobStrip(0x505868, 0xFFFFFF)},
        {207, KnobStrip(0x684848, 0xFFFFFF)},
        {208, PowerButton(0x401010, true)},
        {209, PowerButton(0x601818, false)},
        {210, PowerButton(0x10A020, true)},
        {211, PowerButton(0x20E040, false)},
    };
    std::string script = "// Generated by VintaphaseArt: the phaser page's bitmaps.\n\n";
    for (const Entry& e : entries)
    {
        const std::string path = out + "/vintaphase" + std::to_string(e.id) + ".bmp";
        if (!Save(e.image, path))
        {
            std::fprintf(stderr, "VintaphaseArt: cannot write %s\n", path.c_str());
            return 1;
        }
        // The path is written as it was given, so a relative output folder stays relative in the
        // script.
        script += "BITMAP " + std::to_string(e.id) + " FILE \"" + path + "\"\n";
    }
    FILE* f = std::fopen((out + "/VintaphaseArt.mvrc").c_str(), "w");
    if (f == nullptr || std::fputs(script.c_str(), f) < 0 || std::fclose(f) != 0)
    {
        std::fprintf(stderr, "VintaphaseArt: cannot write the script\n");
        return 1;
    }
    return 0;
}
