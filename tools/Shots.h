#pragma once

#include <QString>

#include <functional>

class QWidget;

// The screenshot renderer: each window's file registers a scene with KELVRA_SHOTS; the renderer runs every
// scene in a scratch program folder with sample data (clinic name, three examinees) and theme 0.
namespace Shots {
// Shows the window, lets it settle and writes OUT/name.png.
void save(QWidget* w, const QString& name);
// The same without letting the event loop run first: a window as it stands before anything queued reaches it.
void saveAsIs(QWidget* w, const QString& name);
// Arms a timer that saves the next modal box as it appears, then closes it; call it just before the code
// that opens the box (the real one, shown as the program shows it).
void saveNextModal(const QString& name);
// Runs one statement on a database file of the scratch folder ("DB\\DB.mdb", ...).
void sql(const QString& file, const QString& statement);
void setTheme(int n);

struct Scene
{
    Scene(const char* name, std::function<void()> run);
};
} // namespace Shots

#define KELVRA_SHOTS_CAT2(a, b) a##b
#define KELVRA_SHOTS_CAT(a, b) KELVRA_SHOTS_CAT2(a, b)
// KELVRA_SHOTS(name) { ...body... } registers a scene.
#define KELVRA_SHOTS(name)                                                                                   \
    static void KELVRA_SHOTS_CAT(shots_, name)();                                                            \
    static const Shots::Scene KELVRA_SHOTS_CAT(shots_scene_, name)(#name, &KELVRA_SHOTS_CAT(shots_, name));  \
    static void KELVRA_SHOTS_CAT(shots_, name)()
