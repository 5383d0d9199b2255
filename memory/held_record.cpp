#include "memory/held_record.h"

#include <initializer_list>

#include "memory/object_model.h"

namespace seglisp {

namespace {
HeldRecord* g_held = nullptr;  // newest first

uint16_t moved(uint16_t ref, uint16_t from, int delta, uint16_t removed) {
  if (ref == 0) return 0;
  if (removed != 0 && ref == removed) return 0;
  return ref >= from ? uint16_t(ref + delta) : ref;
}
}  // namespace

HeldRecord::HeldRecord(uint16_t record) : m_record(record), m_next(g_held) { g_held = this; }

HeldRecord::~HeldRecord() {
  // Held records end in the reverse order of their making, also when a throw unwinds.
  g_held = m_next;
}

void move_record_references(uint16_t from, int delta, uint16_t removed) {
  for (uint16_t which : {sv::CUR_INPUT, sv::CUR_OUTPUT})
    set_sysvar(which, moved(sysvar(which), from, delta, removed));
  for (HeldRecord* h = g_held; h; h = h->m_next) h->m_record = moved(h->m_record, from, delta, removed);
}

}  // namespace seglisp
