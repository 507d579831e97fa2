// A model source that reaches up into the interface layer; the layer scan must
// refuse it.
#include "api/kova_api.h"
#include "model/kova.h"
