#pragma once
// Two-language texts of one window. Each window owns one Translator: a table
// of texts by key in language 1 and language 2, and a list of bound captions
// (buttons, labels, tabs, column titles...) that are set again whenever the
// active language changes. Which of the two languages is Chinese is a matter
// of each window, so the translator is told at construction.
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <vector>

class QAbstractButton;
class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QTabWidget;
class QTreeWidget;
class QWidget;
class QObject;

namespace plat {

struct TranslatedText {
    QString key;
    QString text1;
    QString text2;
};

class Translator {
public:
    // chineseLanguage: 1 or 2, the number of the Chinese texts.
    explicit Translator(int chineseLanguage = 2);
    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;

    // Adds or replaces texts. Keys are kept as given; lookups ignore case.
    void add(const QString& key, const QString& text1, const QString& text2);
    void add(std::initializer_list<TranslatedText> table);
    void add(const std::vector<TranslatedText>& table);
    bool has(const QString& key) const;

    // The text of the key in the active language ("saveok" finds "SaveOK").
    // A key that is not in the table gives the empty text. A key whose text
    // in the active language is empty gives its text in the other language.
    QString text(const QString& key) const;
    QString text(const QString& key, int language) const;

    // 1 or 2. Switching re-applies every bound caption.
    int language() const { return m_language; }
    void setLanguage(int language);
    int chineseLanguage() const { return m_chinese; }
    bool isChinese() const { return m_language == m_chinese; }
    void setChinese(bool chinese);

    // Bindings: the target shows the key's text now and after every switch.
    // A target that is destroyed is dropped silently.
    void bind(QAbstractButton* button, const QString& key);
    void bind(QLabel* label, const QString& key);
    void bind(QGroupBox* box, const QString& key);
    void bind(QAction* action, const QString& key);
    void bind(QMenu* menu, const QString& key);
    void bindWindowTitle(QWidget* window, const QString& key);
    void bindHint(QWidget* widget, const QString& key);
    void bindTab(QTabWidget* tabs, QWidget* page, const QString& key);
    void bindColumn(QTreeWidget* view, int column, const QString& key);
    // Item lists of a combo box, one list per language; the item index stays
    // and no change event fires.
    void bindItems(QComboBox* combo, const QStringList& items1, const QStringList& items2);
    // Anything else: the setter gets the text; guard (optional) ends the
    // binding when it is destroyed.
    void bind(std::function<void(const QString&)> setter, const QString& key, QObject* guard = nullptr);

    // Sets every bound caption from the active language.
    void apply() const;

private:
    struct Entry {
        QString key;
        QString text1;
        QString text2;
    };
    struct Binding {
        QPointer<QObject> guard;
        bool guarded = false;
        std::function<void(int language)> apply;
    };
    void addBinding(QObject* guard, std::function<void(int)> apply);
    void applyOne(const Binding& b) const;

    QHash<QString, Entry> m_texts; // by key folded to lower case
    std::vector<Binding> m_bindings;
    int m_chinese = 2;
    int m_language = 1;
};

// Qt's own texts (the standard buttons of message boxes and dialogs: "OK",
// "Yes", "No", ...) in the program's language: Chinese loads Qt's
// translations into the application, English removes them again. Returns
// false when Qt's Chinese translations are not installed.
bool setStandardTextsChinese(bool chinese);

} // namespace plat
