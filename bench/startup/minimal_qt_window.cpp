// The baseline of the start-up benchmark: the least a Qt Widgets program does
// to show a 1000 x 720 window with a label.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Hello"), &window));
    window.resize(1000, 720);
    window.show();
    return app.exec();
}
