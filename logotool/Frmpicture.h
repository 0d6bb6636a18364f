#pragma once

#include "Dialogs.h"
#include "LogoStore.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// logoedit's one window: choose the clinic's logo picture, see it, store its bytes in Sample.mdb.
class Frmpicture final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Frmpicture)
public:
    // programDir is the folder whose Sample.mdb receives the logo: the tool's own folder.
    explicit Frmpicture(const QString& programDir, QWidget* parent = nullptr);
    ~Frmpicture() override;

    // The last picture file chosen; empty until one is.
    QString chosenPath() const { return m_path; }

    // "انتخاب آرم": the Open dialog; a cancelled dialog keeps the earlier choice, a refused file leaves
    // none.
    void chooseLogo();
    // "ذخيره": stores the chosen file's bytes as the logo.
    void storeLogo();

private:
    bool hasPicture() const;
    void warn(const QString& text);

    LogoStore m_store;
    QLabel* m_Image1;
    QPushButton* m_cmdselectlogo;
    QPushButton* m_cmdstore;
    QPushButton* m_cmdexit;
    FileDialogSetup m_CD;
    QString m_path;
};
