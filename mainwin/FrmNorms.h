#pragma once

#include "ReliableChange.h"

#include <QDialog>

#include <array>
#include <memory>

class ExamineeStore;
class QLabel;
class QLineEdit;
class QPushButton;

// The clinician's standard deviation and reliability of each scale, for the reliable change of the scales
// the clinic has too few complete administrations of. Kept among the settings every workstation shares,
// each change in the audit trail. Beside each scale, what the clinic's own examinees give.
class FrmNorms final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrmNorms)
public:
    explicit FrmNorms(QWidget* parent = nullptr);
    ~FrmNorms() override;

    // Whether the stored values could be read (the user was told otherwise).
    bool ready() const { return m_ready; }
    // "ذخيره": checks every value typed and stores those that changed; false when one was refused (said
    // which) or could not be stored.
    bool save();

private:
    void build();
    void load();

    bool m_ready = false;
    std::unique_ptr<ExamineeStore> m_store;
    Scoring::EnteredNorms m_stored;
    std::array<QLineEdit*, Questionnaire::ScaleCount> m_sd{};
    std::array<QLineEdit*, Questionnaire::ScaleCount> m_r{};
    std::array<QLabel*, Questionnaire::ScaleCount> m_clinic{};
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};
