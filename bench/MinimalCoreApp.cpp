// The yardstick for the command line's start: the least a Qt command-line program does.
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::puts("Grubble 0.0.0");
    return 0;
}
