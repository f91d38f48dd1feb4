#pragma once
// Device window: Four-channel encoder (encoder, model 1). Every setting is
// one item, 0x02FF (enc4::Encoder4Block): read whole, edited in a copy, and
// written back as the fields that differ from the copy last read.
#include "devmgr/core/Base_Form.h"
#include "devmgr/core/EncoderSectionSet.h"
#include "devmgr/devices/Encoder4Block.h"

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class QGroupBox;
class QLabel;
namespace plat {
class TCheckTree;
class TRadioButton;
} // namespace plat

class TEncoder_4_Form : public TBaseForm {
    Q_OBJECT
public:
    // FormCreate.
    explicit TEncoder_4_Form(QWidget* parent = nullptr);

    // The encoder's PSI tables, made with the window and freed with it.
    std::unique_ptr<TDTV> SectionSet = std::make_unique<TDTV>();

    // ---- state ----
    int ChannelCount = enc4::kChannels;
    int PollCount = 0;
    // -1 idle, else the completions still awaited.
    int OutstandingCount = 0;
    // The controls change EditedBlock; DeviceBlock is the item as last read.
    enc4::Encoder4Block EditedBlock = enc4::Encoder4Block::Defaults();
    enc4::Encoder4Block DeviceBlock;
    // How many bytes of the item the device has sent since the window
    // opened (the most of any reply), and which of the item's fields the
    // user changed (a channel switch marks its own bit of the switch
    // byte): only those fields are written back.
    int ReceivedBytes = 0;
    TTypedFields Typed{enc4::kDataSize};

    // ---- controls ----
    QGroupBox* GroupBox12 = nullptr;
    plat::TCheckTree* ChanelList = nullptr;
    std::array<plat::TTreeNode*, enc4::kChannels> ChannelNodes{};
    plat::TPageControl* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr; // channel parameters
    QWidget* TabSheet2 = nullptr; // public parameters
    QWidget* TabSheet3 = nullptr; // MAC, never shown
    QGroupBox* GroupBox3 = nullptr; // video
    plat::TComboBox* ComboBox1 = nullptr; // mode
    plat::TComboBox* ComboBox3 = nullptr; // GOP
    plat::TComboBox* ComboBox2 = nullptr; // resolution
    plat::TScrollBar* ScrollBar1 = nullptr; // brightness
    plat::TScrollBar* ScrollBar2 = nullptr; // contrast
    plat::TScrollBar* ScrollBar3 = nullptr; // saturation
    plat::TScrollBar* ScrollBar4 = nullptr; // hue
    QLabel* Label10 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr;
    QLabel* Label13 = nullptr;
    QGroupBox* GroupBox2 = nullptr; // audio
    plat::TComboBox* ComboBox4 = nullptr; // layer
    plat::TComboBox* ComboBox5 = nullptr; // sampling rate
    plat::TComboBox* ComboBox7 = nullptr; // bit rate
    plat::TComboBox* ComboBox6 = nullptr; // mode
    QGroupBox* GroupBox4 = nullptr; // system
    plat::TEdit* Edit2 = nullptr; // PMT PID
    plat::TEdit* Edit4 = nullptr; // video PID
    plat::TEdit* Edit5 = nullptr; // audio PID
    plat::TEdit* Edit3 = nullptr; // PCR PID
    plat::TEdit* Edit1 = nullptr; // program number
    plat::TEdit* Edit6 = nullptr; // program name
    plat::TEdit* Edit7 = nullptr; // provider
    plat::TEdit* Edit8 = nullptr; // channel output bit rate
    QGroupBox* GroupBox5 = nullptr;
    plat::TEdit* Edit9 = nullptr; // total output bit rate
    QGroupBox* GroupBox6 = nullptr;
    plat::TRadioButton* RadioButton3 = nullptr; // insert the SDT
    plat::TRadioButton* RadioButton4 = nullptr; // do not
    QGroupBox* GroupBox7 = nullptr;
    plat::TEdit* Edit10 = nullptr; // TS id

    void ReadConfig() override;
    void WriteConfig() override;
    void HandleDeviceMessage(TMessage& message) override;

    // The edited copy into the controls, the version label and the tile.
    void ShowParameters();
    // The selected channel (0..3), or -1.
    int SelectedChannel() const;
    bool IsDuplicate(int channel, enc4::TField field, const QString& fourHexDigits) const;

    void ChanelListChanging(plat::TTreeNode* node, bool& allow);
    void ChanelListChange(plat::TTreeNode* node);
    void ChanelListStateChange(plat::TTreeNode* node);
    // ComboBox1, ComboBox2, ComboBox3, ComboBox5.
    void ComboBoxChange(plat::TComboBox* sender);
    // The audio layer, bit rate and mode (ComboBox4, ComboBox7, ComboBox6),
    // through the layer's handler with the mono rule.
    void ComboBox4Change(plat::TComboBox* sender);
    void ComboBox7Change() { ComboBox4Change(ComboBox7); }
    void ComboBox6Change() { ComboBox4Change(ComboBox6); }
    // The value label follows every move; the user's scroll is stored.
    void ScrollBarChange(plat::TScrollBar* sender);
    void ScrollBarScroll(plat::TScrollBar* sender);
    void RadioButton4Click();
    // The edits' commits, on leaving them and on Enter: false when the
    // entry was refused.
    bool PidEditExit(plat::TEdit* sender);
    bool Edit1Exit();
    bool TextEditExit(plat::TEdit* sender);
    bool Edit8Exit();
    bool Edit9Exit();
    bool Edit10Exit();

protected:
    void CreateContent() override;
    // Every show hides the MAC page; the first reads the device.
    void FormShow() override;
    void StateItem(int parameterId, const QString& data) override;
    void DeviceItem(int parameterId, const QString& data) override;
    bool ItemWhole(int parameterId, const QByteArray& data) const override;
    void AskedItemNeverCame(int parameterId) override;

private:
    // The selected channel's controls from the edited copy.
    void ShowChannel(int c);
    void ShowChannelSwitches();
    void SetGroupCaptions(int c);
    void TellKey(const QString& key);
    // A user's change into the edited copy; the field counts as typed when
    // its bytes changed. StoreText: false (nothing stored) when too long.
    void StoreField(enc4::TField field, int c, quint32 value);
    bool StoreText(enc4::TField field, int c, const QString& text);
    // The field's bytes now differ from `before`: the user changed it.
    void NoteTyped(enc4::TField field, int c, const QByteArray& before);
    // An edit of the window (with its commit), Enter committing too.
    plat::TEdit* NewCommitEdit(QWidget* parent, const QString& name, const QString& text, int maxLength,
                               const QString& hint, int keys, std::function<bool()> commit);
    // The edit that has the focus commits before a write: false when it
    // refused its entry.
    bool CommitFocusedEdit();
    std::vector<std::pair<plat::TEdit*, std::function<bool()>>> m_commits;
    QGroupBox* NewGroup(QWidget* parent, const QString& name);
    int m_captionChannel = 0;
};
