#include "logic/Rule.h"

#include <string>
// <QWidget> in a comment is not an include.
int Rule() { return 1; }
