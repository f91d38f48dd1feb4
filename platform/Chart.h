#pragma once
// A line chart over Qt Charts: series whose points are placed at 0, 1, 2 ...
// in the order added, each point with a label; fixed axes; the values and
// labels read back.
#include <QChartView>
#include <QColor>
#include <QStringList>

#include <vector>

class QLineSeries;

namespace plat {

class TChartSeries {
public:
    explicit TChartSeries(QLineSeries* series) : m_series(series) {}
    void Clear();
    // A point at the next x position (0 for the first).
    void Add(double value, const QString& label);
    int Count() const;
    double Value(int index) const;
    QString Label(int index) const;

private:
    QLineSeries* m_series;
    QStringList m_labels;
};

class TChart : public QChartView {
public:
    explicit TChart(QWidget* parent = nullptr);
    ~TChart() override;
    // A series drawn in the colour; owned by the chart.
    TChartSeries* AddSeries(const QColor& colour);
    // Both axes fixed; the left one with a grid line every yStep.
    void SetAxes(double xMin, double xMax, double yMin, double yMax, double yStep);
    void SetTitle(const QString& title);
    QString Title() const;
    void SetLegendVisible(bool on);

private:
    std::vector<TChartSeries*> m_series;
};

} // namespace plat
