#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Edit distances from one name to many candidates, as "did you mean" needs them: the
// name's character masks are built once, and each candidate then costs one step of a
// few bit operations per character (Myers' bit-parallel algorithm, in Hyyro's form for
// the distance between whole words). Names longer than 64 characters are never close
// to anything.
class EditDistanceFrom {
public:
    static constexpr size_t LongestName = 64;

    explicit EditDistanceFrom(std::string_view name);

    // False for a name too long to be measured.
    bool Measurable() const { return measurable_; }

    // Insertions, deletions and substitutions that turn the name into candidate.
    size_t To(std::string_view candidate) const;

private:
    std::array<uint64_t, 256> positions_{};  // bit i set where the name's character i is that character
    size_t length_ = 0;
    bool measurable_ = true;
};
