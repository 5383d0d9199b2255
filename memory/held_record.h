// File records live in the kernel segment above the ALLOCATE blocks: closing a file
// removes its record and moves the later ones down, ALLOCATE moves them all up. The
// current selections and every record offset kept in a HeldRecord are adjusted by the
// mover, so a record offset kept across anything that can close a file or run Lisp code
// is held by one.
#pragma once
#include <cstdint>

namespace seglisp {

class HeldRecord {
 public:
  explicit HeldRecord(uint16_t record);
  ~HeldRecord();
  HeldRecord(const HeldRecord&) = delete;
  HeldRecord& operator=(const HeldRecord&) = delete;

  uint16_t get() const { return m_record; }  // 0 once the record was removed
  void set(uint16_t record) { m_record = record; }

 private:
  friend void move_record_references(uint16_t from, int delta, uint16_t removed);
  uint16_t m_record;
  HeldRecord* m_next;
};

// The records from offset `from` up moved by `delta` bytes; the record at `removed`, when
// not 0, is gone and references to it become 0 (the console). Adjusts the current
// input and output selections and every held record.
void move_record_references(uint16_t from, int delta, uint16_t removed);

}  // namespace seglisp
