// Vorlix: the window is the program. It reads the board's ROM files from the working directory.
#include <QApplication>

#include "frmVorlix.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  vorlix::frmVorlix window;
  window.Form_Load();
  return QApplication::exec();  // after Escape the window stays open until Reset, Exit or close
}
