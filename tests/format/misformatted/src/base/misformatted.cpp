#include "base/misformatted.h"

namespace vorlgl {
int  Misformatted( int a ){ return a+1; }
} // namespace vorlgl
