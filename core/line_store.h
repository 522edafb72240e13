#pragma once
// Lines of text kept in one buffer with the offset where each ends. A long
// document (a download of 72 000 records) costs its bytes and four bytes a
// line, rather than a string object and a heap block of its own a line.
// Copies share that buffer until one of them changes (it then takes a copy
// of its own), and a store can be the first lines of another with a few of
// them replaced (Edited), so that a window showing (nearly) the same
// document as another costs no second copy of it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dorv::core {

class LineStore {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    const_iterator(const LineStore* store, size_t i) : store_(store), i_(i) {}
    std::string_view operator*() const { return (*store_)[i_]; }
    std::string_view operator[](difference_type n) const { return (*store_)[i_ + n]; }
    const_iterator& operator++() { return ++i_, *this; }
    const_iterator operator++(int) { return {store_, i_++}; }
    const_iterator& operator--() { return --i_, *this; }
    const_iterator operator--(int) { return {store_, i_--}; }
    const_iterator& operator+=(difference_type n) { return i_ += n, *this; }
    const_iterator& operator-=(difference_type n) { return i_ -= n, *this; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.i_ == b.i_;
    }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
      return a.i_ <=> b.i_;
    }

   private:
    const LineStore* store_ = nullptr;
    size_t i_ = 0;
  };

  LineStore() = default;
  explicit LineStore(const std::vector<std::string>& lines) { Assign(lines); }

  // The first `count` lines of base (at most all of them), with the lines
  // named in `replaced` (their indices, below count) in place of base's.
  // Shares base's buffer; the replaced lines are kept beside it.
  static LineStore Edited(const LineStore& base, size_t count,
                          const std::vector<std::pair<size_t, std::string>>& replaced) {
    LineStore out;
    count = std::min(count, base.size());
    if (base.edits_) {  // an edited store is not edited again: a plain copy
      for (size_t i = 0; i < count; ++i) out.PushBack(base[i]);
      for (auto& [i, line] : replaced)
        if (i < count) out.Set(i, line);
      return out;
    }
    out.d_ = base.d_;
    auto edits = std::make_shared<Edits>();
    edits->count = count;
    for (auto& [i, line] : replaced) {
      if (i >= count) continue;
      edits->index.push_back(static_cast<std::uint32_t>(i));
      edits->text.append(line);
      edits->ends.push_back(static_cast<std::uint32_t>(edits->text.size()));
    }
    if (!std::is_sorted(edits->index.begin(), edits->index.end()) ||
        std::adjacent_find(edits->index.begin(), edits->index.end()) != edits->index.end())
      throw std::invalid_argument("replaced lines out of order");
    out.edits_ = std::move(edits);
    return out;
  }

  size_t size() const { return edits_ ? edits_->count : d_ ? d_->ends.size() : 0; }
  bool empty() const { return size() == 0; }
  std::string_view operator[](size_t i) const {
    if (edits_) {
      const auto& index = edits_->index;
      auto it = std::lower_bound(index.begin(), index.end(), static_cast<std::uint32_t>(i));
      if (it != index.end() && *it == i) {
        const size_t k = static_cast<size_t>(it - index.begin());
        const size_t begin = k == 0 ? 0 : edits_->ends[k - 1];
        return std::string_view(edits_->text).substr(begin, edits_->ends[k] - begin);
      }
    }
    const std::vector<std::uint32_t>& ends = d_->ends;
    size_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(d_->text).substr(begin, ends[i] - begin);
  }
  std::string_view at(size_t i) const {
    if (i >= size()) throw std::out_of_range("line index out of range");
    return (*this)[i];
  }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  // Whether this and other share one buffer (a copy of the other, or one
  // Edited from it, that neither has changed).
  bool SharesWith(const LineStore& other) const { return d_ && d_ == other.d_; }

  // Makes room for that many bytes of lines, to be added with PushBack.
  void Reserve(size_t bytes) { Own().text.reserve(bytes); }
  void PushBack(std::string_view line) {
    Data& d = Own();
    if (line.size() > kMaxBytes - d.text.size()) throw std::length_error("document too long");
    d.text.append(line);
    d.ends.push_back(static_cast<std::uint32_t>(d.text.size()));
  }
  void Clear() {
    edits_.reset();
    if (d_ && d_.use_count() == 1) {
      d_->text.clear();
      d_->ends.clear();
    } else {
      d_.reset();  // a shared buffer stays with the other copies
    }
  }
  // Gives back the buffer's room beyond its lines (a document that grew a
  // line at a time may hold room for as many bytes again); a shared buffer
  // is left as it is.
  void ShrinkToFit() {
    if (edits_ || !d_ || d_.use_count() > 1) return;
    d_->text.shrink_to_fit();
    d_->ends.shrink_to_fit();
  }
  // Replaces the whole document; the memory of a longer one is given back.
  void Assign(const std::vector<std::string>& lines) {
    LineStore fresh;
    size_t total = 0;
    for (auto& l : lines) total += l.size();
    Data& d = fresh.Own();
    d.text.reserve(total);
    d.ends.reserve(lines.size());
    for (auto& l : lines) fresh.PushBack(l);
    *this = std::move(fresh);
  }
  // Replaces line i; the lines after it move.
  void Set(size_t i, std::string_view line) {
    at(i);  // raises for a line that is not there, before any copy is taken
    Data& d = Own();
    std::string_view old = (*this)[i];
    size_t begin = static_cast<size_t>(old.data() - d.text.data());
    if (line.size() > old.size() && line.size() - old.size() > kMaxBytes - d.text.size())
      throw std::length_error("document too long");
    const auto grow =
        static_cast<std::int64_t>(line.size()) - static_cast<std::int64_t>(old.size());
    d.text.replace(begin, old.size(), line);
    for (size_t k = i; k < d.ends.size(); ++k)
      d.ends[k] = static_cast<std::uint32_t>(static_cast<std::int64_t>(d.ends[k]) + grow);
  }
  std::vector<std::string> ToVector() const { return std::vector<std::string>(begin(), end()); }

  friend bool operator==(const LineStore& a, const LineStore& b) {
    if (a.d_ == b.d_ && a.edits_ == b.edits_) return true;
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  static constexpr size_t kMaxBytes = UINT32_MAX;
  struct Data {
    std::string text;                 // every line's bytes, one after another
    std::vector<std::uint32_t> ends;  // where each line ends in text
  };
  // The buffer to change: a copy of its own when it is shared.
  Data& Own() {
    if (edits_) {
      LineStore plain;
      Data& d = *(plain.d_ = std::make_shared<Data>());
      for (std::string_view line : *this) {
        d.text.append(line);
        d.ends.push_back(static_cast<std::uint32_t>(d.text.size()));
      }
      *this = std::move(plain);
      return *d_;
    }
    if (!d_)
      d_ = std::make_shared<Data>();
    else if (d_.use_count() > 1)
      d_ = std::make_shared<Data>(*d_);
    return *d_;
  }
  // Lines replaced in an Edited store: their indices (ascending), their
  // bytes and where each ends in them, and the store's line count.
  struct Edits {
    size_t count = 0;
    std::vector<std::uint32_t> index;
    std::string text;
    std::vector<std::uint32_t> ends;
  };
  std::shared_ptr<Data> d_;  // null: no line
  std::shared_ptr<const Edits> edits_;
};

}  // namespace dorv::core
