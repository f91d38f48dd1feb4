/*
 * Wraps a Qt Charts view so that callers append labelled values and read them back by index. A
 * series keeps its points in the Qt line and its labels in a parallel list, so the two grow and
 * are cleared together. The two axes made in the constructor are attached to each new series and
 * given their range by SetAxes.
 */
#include "platform/Chart.h"

#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QValueAxis>

namespace plat {

void TChartSeries::Clear() {
    m_series->clear();
    m_labels.clear();
}

void TChartSeries::Add(double value, const QString& label) {
    m_series->append(m_series->count(), value);
    m_labels << label;
}

int TChartSeries::Count() const {
    return int(m_series->count());
}

double TChartSeries::Value(int index) const {
    return index >= 0 && index < m_series->count() ? m_series->at(index).y() : 0.0;
}

QString TChartSeries::Label(int index) const {
    return m_labels.value(index);
}

TChart::TChart(QWidget* parent) : QChartView(new QChart, parent) {
    chart()->addAxis(new QValueAxis, Qt::AlignBottom);
    chart()->addAxis(new QValueAxis, Qt::AlignLeft);
}

TChart::~TChart() {
    // Only the wrappers are freed here; each QLineSeries belongs to the QChart that took it in
    // addSeries.
    for (TChartSeries* s : m_series)
        delete s;
}

TChartSeries* TChart::AddSeries(const QColor& colour) {
    auto* line = new QLineSeries;
    line->setColor(colour);
    chart()->addSeries(line);
    // The line must already be in the chart, or Qt refuses to attach an axis.
    for (QAbstractAxis* axis : chart()->axes())
        line->attachAxis(axis);
    m_series.push_back(new TChartSeries(line));
    return m_series.back();
}

void TChart::SetAxes(double xMin, double xMax, double yMin, double yMax, double yStep) {
    const QList<QAbstractAxis*> x = chart()->axes(Qt::Horizontal), y = chart()->axes(Qt::Vertical);
    if (auto* a = qobject_cast<QValueAxis*>(x.value(0)))
        a->setRange(xMin, xMax);
    if (auto* a = qobject_cast<QValueAxis*>(y.value(0))) {
        a->setRange(yMin, yMax);
        // Both ends count as ticks: 0 to 100 in steps of 20 gives 5 + 1 = 6. A step of 0 or less
        // leaves just the ends.
        a->setTickCount(yStep > 0 ? int((yMax - yMin) / yStep) + 1 : 2);
    }
}

void TChart::SetTitle(const QString& title) {
    chart()->setTitle(title);
}

QString TChart::Title() const {
    return chart()->title();
}

void TChart::SetLegendVisible(bool on) {
    chart()->legend()->setVisible(on);
}

} // namespace plat
