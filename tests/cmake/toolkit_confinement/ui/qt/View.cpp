#include <QWidget>
#include "logic/Rule.h"
