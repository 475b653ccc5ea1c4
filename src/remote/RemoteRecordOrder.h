#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace nerevo {

// The records of a store's map, oldest createdAt first; equal times keep the map's order. A NaN
// time sorts last, so that the order stays a strict weak one.
template <class Record>
std::vector<Record> oldestFirst(const std::map<std::string, Record>& map) {
    std::vector<Record> list;
    list.reserve(map.size());
    for (const auto& [peerId, record] : map) {
        list.push_back(record);
    }
    const auto key = [](double t) {
        return std::isnan(t) ? std::numeric_limits<double>::infinity() : t;
    };
    std::stable_sort(list.begin(), list.end(), [&](const Record& a, const Record& b) {
        return key(a.createdAt) < key(b.createdAt);
    });
    return list;
}

} // namespace nerevo
