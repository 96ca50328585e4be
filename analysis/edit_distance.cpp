#include "edit_distance.h"

EditDistanceFrom::EditDistanceFrom(std::string_view name) : length_(name.size())
{
    if (name.size() > LongestName) {
        measurable_ = false;
        return;
    }
    for (size_t i = 0; i < name.size(); ++i)
        positions_[static_cast<unsigned char>(name[i])] |= uint64_t{1} << i;
}

size_t EditDistanceFrom::To(std::string_view candidate) const
{
    if (length_ == 0)
        return candidate.size();
    // The vertical differences of the last computed column of the dynamic-programming
    // table, as bit vectors: plus one (vp) and minus one (vn) from the cell above.
    const size_t last = length_ - 1;
    uint64_t vp = ~uint64_t{0};
    uint64_t vn = 0;
    size_t distance = length_;
    for (char c : candidate) {
        const uint64_t match = positions_[static_cast<unsigned char>(c)];
        const uint64_t xv = match | vn;
        const uint64_t xh = (((match & vp) + vp) ^ vp) | match;
        uint64_t hp = vn | ~(xh | vp);
        uint64_t hn = vp & xh;
        // The last row's horizontal difference (hp and hn never share a bit).
        distance += (hp >> last) & 1;
        distance -= (hn >> last) & 1;
        // The first row grows by one a character: a horizontal difference of plus one.
        hp = (hp << 1) | 1;
        hn <<= 1;
        vp = hn | ~(xv | hp);
        vn = hp & xv;
    }
    return distance;
}
