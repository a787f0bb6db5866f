#pragma once
#include <cstddef>

namespace camclient::model {

// What a decode left out. A value of the wrong kind leaves its field at the
// default and a list element of the wrong kind is dropped; both are counted
// here when the caller passes a report.
struct DecodeReport {
  std::size_t wrongKindFields = 0;
  std::size_t droppedElements = 0;
};

}  // namespace camclient::model
