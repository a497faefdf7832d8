// The start-up report's text, as the window shows it when the ROM files are faulty.
#include "vorlix.h"

namespace vorlix {

std::string StartupReport::message() const {
  if (ok()) return {};
  std::string text = "The ROM files could not be loaded from " + folder.string() + ":";
  for (const std::string& fault : faults) text += "\n" + fault;
  return text;
}

}  // namespace vorlix
