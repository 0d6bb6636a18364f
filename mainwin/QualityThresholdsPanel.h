#pragma once

#include <QFrame>

#include <array>

class QLineEdit;
class QPushButton;

// The panel of the thresholds past which a response-quality index asks for a second look at the answers.
// They are the clinic's, kept with its data, so every workstation flags alike; each change goes to the
// audit trail. A threshold only flags: no score depends on it.
class QualityThresholdsPanel final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QualityThresholdsPanel)
public:
    explicit QualityThresholdsPanel(QWidget* parent);

    // Shows the thresholds as the clinic keeps them now.
    void openPanel();
    void closePanel();

private:
    // The controls, made when the panel is first opened.
    void build();
    void save();

    std::array<QLineEdit*, 4> m_boxes{}; // in the order of Scoring::ThresholdRules
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};
