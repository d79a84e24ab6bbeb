// Array variables: 1 to 4 dimensions of fixed-size elements in one block
// (owner tag 10), described by a 28-byte record of table 6 at the index of the
// array's name ("X(", "N#(", "L$(") in name list 3.
//
// Record layout (little-endian, unaligned):
//   0 kind (16-bit: 0 integer, 1 number, 2 string)   2 element size (16-bit)
//   4 element count (32-bit)                          8 four dimension sizes (16-bit)
//   16 number of dimensions (16-bit)                  18 reserved
//   20 address of the element block (8 bytes)
// Invariants:
//   1. A record with a null block describes no array (a name listed while the
//      record could not be made); such an array is made again on first read.
//   2. element count = product of the used dimension sizes, at least 2; block
//      size = count × element size, at most kArrayMaxBytes.
//   3. Every access is checked against the element count before the block is
//      touched, and string writes are cut at the element width.
#include <cstring>

#include "core/num.h"
#include "core/tables.h"
#include "lang/env.h"
#include "lang/var.h"

namespace tl {

namespace {

static_assert(sizeof(uint8_t*) <= 8, "the record holds the block address in 8 bytes");

void Encode(const ArrayInfo& a, uint8_t* rec) {
  std::memset(rec, 0, kArrayRecordSize);
  uint16_t kind = uint16_t(a.kind);
  std::memcpy(rec + 0, &kind, 2);
  std::memcpy(rec + 2, &a.element_size, 2);
  std::memcpy(rec + 4, &a.elements, 4);
  std::memcpy(rec + 8, a.sizes, 8);
  std::memcpy(rec + 16, &a.dims, 2);
  std::memcpy(rec + 20, &a.block, sizeof a.block);
}

void Decode(const uint8_t* rec, ArrayInfo* a) {
  uint16_t kind;
  std::memcpy(&kind, rec + 0, 2);
  a->kind = VarKindCode(kind);
  std::memcpy(&a->element_size, rec + 2, 2);
  std::memcpy(&a->elements, rec + 4, 4);
  std::memcpy(a->sizes, rec + 8, 8);
  std::memcpy(&a->dims, rec + 16, 2);
  a->block = nullptr;
  std::memcpy(&a->block, rec + 20, sizeof a->block);
}

// The listed name (base + "(", made in the area) and the element kind.
Status Resolve(DynString name, DynString* listed, VarKindCode* kind) {
  if (Status c = StrCheck(name)) return c == kNothing ? BADINPUTDATA : c;
  DynString base = name;
  if (base.length && base.data[base.length - 1] == '(') --base.length;
  if (!base.length || std::memchr(base.data, '(', base.length)) return SINTAXERROR;
  VarKindCode k = VarKind(base);
  if (k == VarKindCode::None) return SINTAXERROR;
  *listed = StrConcat(base, StrMake("(", 1));
  if (Status c = StrCheck(*listed)) return c;
  *kind = k;
  return 0;
}

// The array's index and description; 149 when it does not exist.
Status Lookup(DynString listed, int* index, ArrayInfo* info) {
  *index = VarListFind(kVarListArray, listed);
  if (*index < 0) return DIMSTRUCERROR;
  auto* rec = static_cast<const uint8_t*>(TableGet(kTableArrays, uint16_t(*index)));
  if (!rec) return DIMSTRUCERROR;
  Decode(rec, info);
  return info->block ? 0 : DIMSTRUCERROR;
}

// An index as a whole number (rounded half away from zero).
int64_t Whole(int64_t scaled) { return NumDivRound(scaled, NumPow10(NumPrecision())); }

// Element number of the indices; 168 when negative or beyond the array, 149
// for more indices than dimensions (the extra ones would silently move the
// access to another element).
Status ElementNumber(const ArrayInfo& a, const int64_t* indices, uint16_t count, uint32_t* out) {
  if (count > a.dims) return DIMSTRUCERROR;
  uint64_t n = 0;
  for (uint16_t i = 0; i < count; ++i) {
    int64_t w = Whole(indices[i]);
    if (w < 0) return DATAOUTBOUND;
    uint64_t stride = 1;
    for (uint16_t j = uint16_t(i + 1); j < a.dims && j < kArrayMaxDims; ++j) stride *= a.sizes[j];
    if (uint64_t(w) > a.elements / stride) return DATAOUTBOUND;
    n += uint64_t(w) * stride;
  }
  if (n >= a.elements) return DATAOUTBOUND;
  *out = uint32_t(n);
  return 0;
}

// Makes the array with the indices as bounds.
Status Create(DynString listed, VarKindCode kind, const int64_t* indices, uint16_t count,
              DynString init, ArrayInfo* a) {
  ArrayInfo n{};
  n.kind = kind;
  n.dims = count;
  uint64_t total = 1;
  for (uint16_t i = 0; i < count; ++i) {
    int64_t bound = Whole(indices[i]);
    if (bound < 0 || bound > 0xFFFE) return DATAOUTBOUND;
    n.sizes[i] = uint16_t(bound + 1);
    total *= n.sizes[i];
  }
  if (kind == VarKindCode::String) {
    if (Status c = StrCheck(init)) return c == kNothing ? BADINPUTDATA : c;
    n.element_size = init.length;
  } else {
    n.element_size = kind == VarKindCode::Integer ? 2 : 8;
  }
  if (total <= 1 || n.element_size == 0) return SINTAXERROR;
  if (total > kArrayMaxBytes || total * n.element_size > kArrayMaxBytes) return OUTOFMEMORY;
  n.elements = uint32_t(total);
  int index = VarListFind(kVarListArray, listed);
  if (index < 0)
    if (Status c = VarListAdd(kVarListArray, listed, &index)) return c;
  n.block = static_cast<uint8_t*>(MemAlloc(kOwnerArrays, n.elements * n.element_size));
  if (!n.block) return OUTOFMEMORY;
  if (kind == VarKindCode::String)
    for (uint32_t e = 0; e < n.elements; ++e)
      std::memcpy(n.block + size_t(e) * n.element_size, init.data, n.element_size);
  uint8_t rec[kArrayRecordSize];
  Encode(n, rec);
  if (!TableSet(kTableArrays, uint16_t(index), rec, kArrayRecordSize)) {
    MemFree(kOwnerArrays, n.block);
    return StructMemError;
  }
  *a = n;
  return 0;
}

}  // namespace

Status ArrayFind(DynString name, ArrayInfo* info) {
  uint16_t m = StrMark();
  DynString listed;
  VarKindCode kind;
  int index;
  Status c = Resolve(name, &listed, &kind);
  if (!c) c = Lookup(listed, &index, info);
  StrRelease(m);
  return c;
}

Status ArrayGet(DynString name, const int64_t* indices, uint16_t count, DynString init) {
  if (count > kArrayMaxDims) return DIMSTRUCERROR;
  if (count == 0) return SINTAXERROR;
  uint16_t m = StrMark();
  DynString listed;
  VarKindCode kind;
  ArrayInfo a{};
  int index;
  Status c = Resolve(name, &listed, &kind);
  if (!c && Lookup(listed, &index, &a) != 0) c = Create(listed, kind, indices, count, init, &a);
  uint32_t e = 0;
  if (!c) c = ElementNumber(a, indices, count, &e);
  if (c) {
    StrRelease(m);
    return c;
  }
  const uint8_t* p = a.block + size_t(e) * a.element_size;
  DynString r;
  if (a.kind == VarKindCode::String) {
    r = StrKeep(m, StrMake(p, a.element_size));
  } else {
    int64_t v;
    if (a.kind == VarKindCode::Integer) {
      int16_t i;
      std::memcpy(&i, p, 2);
      v = NumFromInt(i);
    } else {
      std::memcpy(&v, p, 8);
    }
    StrRelease(m);
    r = NumString(v);
  }
  return StrCheck(r);
}

Status ArraySet(DynString name, const int64_t* indices, uint16_t count, DynString value) {
  if (count > kArrayMaxDims) return DIMSTRUCERROR;
  if (Status c = StrCheck(value)) return c == kNothing ? BADINPUTDATA : c;
  uint16_t m = StrMark();
  DynString listed;
  VarKindCode kind;
  ArrayInfo a{};
  int index;
  Status c = Resolve(name, &listed, &kind);
  if (!c) c = Lookup(listed, &index, &a);
  StrRelease(m);
  if (c) return c;
  if (count == 0) return SINTAXERROR;
  uint32_t e = 0;
  if (Status b = ElementNumber(a, indices, count, &e)) return b;
  uint8_t* p = a.block + size_t(e) * a.element_size;
  switch (a.kind) {
    case VarKindCode::Integer: {
      // Truncated, not rounded: elements keep the whole part only.
      int64_t whole = VarValueNumber(value) / NumPow10(NumPrecision());
      auto v = int16_t(uint16_t(uint64_t(whole)));
      std::memcpy(p, &v, 2);
      break;
    }
    case VarKindCode::Number: {
      int64_t v = VarValueNumber(value);
      std::memcpy(p, &v, 8);
      break;
    }
    default: {
      uint16_t n = value.length < a.element_size ? value.length : a.element_size;
      if (n) std::memmove(p, value.data, n);
      break;
    }
  }
  return 0;
}

Status ArrayGrow(DynString name, uint32_t elements) {
  uint16_t m = StrMark();
  DynString listed;
  VarKindCode kind;
  ArrayInfo a{};
  int index;
  Status c = Resolve(name, &listed, &kind);
  if (!c) c = Lookup(listed, &index, &a);
  StrRelease(m);
  if (c) return c;
  if (a.dims != 1) return DIMSTRUCERROR;  // a new size would move every row
  if (elements <= a.elements) return 0;
  if (elements > 0xFFFF || uint64_t(elements) * a.element_size > kArrayMaxBytes)
    return DATAOUTBOUND;
  auto* block = static_cast<uint8_t*>(MemAlloc(kOwnerArrays, elements * a.element_size));
  if (!block) return OUTOFMEMORY;
  const size_t old_bytes = size_t(a.elements) * a.element_size;
  std::memcpy(block, a.block, old_bytes);
  // New elements as a new array's: 0, or blanks for text.
  std::memset(block + old_bytes, a.kind == VarKindCode::String ? ' ' : 0,
              size_t(elements) * a.element_size - old_bytes);
  ArrayInfo grown = a;
  grown.block = block;
  grown.elements = elements;
  grown.sizes[0] = uint16_t(elements);
  uint8_t rec[kArrayRecordSize];
  Encode(grown, rec);
  // The record names the new block before the old one goes, so a failure
  // leaves the array whole (old or new).
  if (!TableSet(kTableArrays, uint16_t(index), rec, kArrayRecordSize)) {
    MemFree(kOwnerArrays, block);
    return StructMemError;
  }
  MemFree(kOwnerArrays, a.block);
  return 0;
}

Status ArraysFree() {
  uint16_t count = TableInfo(kTableArrays, kTableCount);
  for (uint16_t i = count; i-- > 0;) {
    auto* rec = static_cast<uint8_t*>(TableGet(kTableArrays, i));
    if (!rec) continue;
    ArrayInfo a{};
    Decode(rec, &a);
    if (!a.block) continue;
    if (Status c = MemFree(kOwnerArrays, a.block)) return c;
    std::memset(rec + 20, 0, 8);
  }
  TableFree(kTableArrays);
  return 0;
}

}  // namespace tl
