#pragma once
// The scrambler console's own list of scramblers, Equipment.xml in the
// current directory: root "Equipments", one "Name" element per scrambler
// with its name as text and its address in the attribute "IP".
#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class TIPEdit;
class TJrjFormMain;
namespace plat {
class TButton;
class TEdit;
class Translator;
} // namespace plat

struct EquipmentEntry {
    QString Name;
    QString Ip;
    bool operator==(const EquipmentEntry&) const = default;
};

struct EquipmentFile {
    enum class State { Missing, Read, Broken };
    State state = State::Missing;
    QString rootName = QStringLiteral("Equipments");
    bool hasRoot = false;
    QList<EquipmentEntry> entries; // the root's children in order
    // Index of the first entry whose IP equals ip (case ignored), or -1.
    int find(const QString& ip) const;
};

QString EquipmentFileName();
// Reads the file: UTF-8 unless it declares another encoding, which is then
// read as code page 936.
EquipmentFile ReadEquipmentFile(const QString& fileName = EquipmentFileName());
// Written whole (UTF-8, declared) or not at all.
bool WriteEquipmentFile(const EquipmentFile& file, const QString& fileName = EquipmentFileName());

// The add/modify dialog.
class TFrmEqu : public QDialog {
public:
    TFrmEqu(TJrjFormMain& console, const QString& caption);
    plat::TEdit* EdtName = nullptr;
    TIPEdit* EdtIP = nullptr;
    plat::TButton* AdvGlowButton2 = nullptr; // "应用"
    plat::TButton* AdvGlowButton1 = nullptr; // "退出"
    QString EditMode = QStringLiteral("add");
    QString OldIp;

    void AdvGlowButton2Click();
    void AdvGlowButton1Click();
    void AddEquipment();
    void ModifyEquipment();

private:
    QString text(const char* key) const;
    // A broken file is kept and reported; false then.
    bool readable(EquipmentFile& file);
    TJrjFormMain& console;
};
