// Varne ORVA-Soft.
#include <QApplication>

#include "app/ui/AppStart.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    return orva::RunOrvaSoft(app, app.arguments());
}
