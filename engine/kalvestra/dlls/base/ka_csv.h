// KaCsv: a table of comma-separated values, the form of every table the system reads.
#pragma once

#include "ka_table.h"

namespace ka_base {

class KaCsv : public KaTable {
 public:
  KaCsv();
};

}  // namespace ka_base
