#include <string>
  #  include <QtCore/QString>
