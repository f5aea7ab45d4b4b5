// Builds a PackedAsset table in memory for tests, compressed as the packer does.
#pragma once
#include <zlib.h>

#include <deque>
#include <string>
#include <vector>

#include "lib/packed_asset.hpp"

namespace tesmarind::test {

class PackedAssets {
 public:
  void add(std::string path, const std::string& content) {
    uLongf size = compressBound(static_cast<uLong>(content.size()));
    std::vector<unsigned char> packed(size);
    compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(content.data()), static_cast<uLong>(content.size()),
              9);
    packed.resize(size);
    paths_.push_back(std::move(path));
    bytes_.push_back(std::move(packed));
    table_.push_back({paths_.back(), bytes_.back(), content.size()});
  }
  // A file whose recorded size does not match what its bytes expand to.
  void addWrongSize(std::string path, const std::string& content) {
    add(std::move(path), content);
    table_.back().size += 1;
  }
  std::span<const PackedAsset> table() const { return table_; }

 private:
  std::deque<std::string> paths_;
  std::deque<std::vector<unsigned char>> bytes_;
  std::vector<PackedAsset> table_;
};

}  // namespace tesmarind::test
