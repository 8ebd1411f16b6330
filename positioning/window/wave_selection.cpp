#include "positioning/window/wave_selection.h"

#include <QSettings>
#include <QString>
#include <QVariant>
#include <filesystem>
#include <optional>

#include "common/log.h"
#include "common/utf8_cut.h"
#include "platform/ui/user_interface.h"
#include "positioning/sound/positional_device.h"
#include "positioning/wave/wave_info_panel.h"

namespace kalvona::positioning {

std::string ReadStoredDirectory() {
    const QSettings settings(kSettingsOrganization, kSettingsApplication);
    const QVariant value = settings.value(kStoredDirectoryKey);
    if (!value.isValid()) return {};
    return CutUtf8(value.toString().toStdString(), kStoredDirectoryBuffer - 1);
}

void StoreDirectory(const std::string& directory) {
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    settings.setValue(kStoredDirectoryKey, QString::fromStdString(directory));
    settings.sync();
}

bool ReadStoredHeadphones() {
    const QSettings settings(kSettingsOrganization, kSettingsApplication);
    return settings.value(kStoredHeadphonesKey, false).toBool();
}

std::string ReadStoredDevice() {
    const QSettings settings(kSettingsOrganization, kSettingsApplication);
    return settings.value(kStoredDeviceKey, QString()).toString().toStdString();
}

void StoreDevice(const std::string& deviceText) {
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    settings.setValue(kStoredDeviceKey, QString::fromStdString(deviceText));
}

void StoreHeadphones(bool on) {
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    settings.setValue(kStoredHeadphonesKey, on);
    settings.sync();
}

bool OpenSound(PositionalDevice& device, const std::string& folder) {
    platform::OpenFileRequest request;
    request.title = kOpenWaveTitle;
    request.filter = kOpenWaveFilter;
    request.initialDirectory = ReadStoredDirectory();
    // Never opened a wave: the folder the program keeps its files in (the dialog's own
    // default, the current directory, when that is empty).
    if (request.initialDirectory.empty()) request.initialDirectory = folder;
    // Describes and previews the selected file; its preview ends with the dialog.
    WaveInfoPanel panel(device.waveMessages());
    request.panel = &panel;
    const std::optional<std::string> chosen =
        platform::CurrentUserInterface().GetOpenFileName(request);
    if (!chosen) return false;

    const std::string path = *chosen;
    // The directory with its final separator, as the dialog is given it next time.
    std::string directory = std::filesystem::path(path).parent_path().string();
    if (!directory.empty() && directory.back() != '/') directory += '/';
    StoreDirectory(directory);
    const std::string previous = device.wavePath();
    device.SetWavePath(path);

    device.ReleaseEmitter(0);
    if (!device.LoadEmitterFromFile(0, path)) {
        WriteLogF("ERRROR: LoadEmitterFromFile (%s) ", path.c_str());
        platform::CurrentUserInterface().ShowMessage(
            std::string(kOpenSoundRefusedMessage) + "\n" + LogDetailsSentence(), "Error...",
            platform::MessageIcon::Error);
        // The wave that played before plays on; only if that one cannot be had again does
        // the program end, as at any other reload.
        device.ReloadEmitter(0, previous, false);
        return false;
    }
    device.StartEmitter(0);
    return true;
}

}  // namespace kalvona::positioning
