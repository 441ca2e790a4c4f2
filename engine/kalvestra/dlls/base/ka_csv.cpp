#include "ka_csv.h"

namespace ka_base {

KaCsv::KaCsv() : KaTable(',') {}

}  // namespace ka_base
