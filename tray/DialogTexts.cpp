#include "tray/DialogTexts.h"

#include "win-common/messages/StrRes.h"

namespace QLAGENTGUI {

namespace {

struct Row {
    int dialog;
    int control;
    const wchar_t* text[2]; // English, Japanese
};

// clang-format off
constexpr Row kRows[] = {
    {133, 0, {L"Settings", L"設定"}},
    {133, 9001, {L"Connection", L"接続設定"}},
    {133, 1037, {L"Automatically connect to server when starting a computer", L"PCの電源をいれたとき、自動でサーバに接続する"}},
    {133, 9002, {L"Authentication", L"ユーザ認証"}},
    {133, 1016, {L"Username", L"ユーザ名"}},
    {133, 1017, {L"Password", L"パスワード"}},
    {133, 1036, {L"Enable auto update", L"自動更新を有効にする"}},
    {133, 9003, {L"The PC may reboot. Please check only if you agree.", L"PCが再起動する場合があります。同意する場合のみチェックを入れてください。"}},
    {133, 3, {L"Advanced", L"詳細設定"}},
    {133, 1, {L"OK", L"OK"}},
    {133, 2, {L"Cancel", L"キャンセル"}},
    {134, 0, {L"Advanced Settings", L"詳細設定"}},
    {134, 9001, {L"HTTP Proxy", L"HTTP Proxy"}},
    {134, 1023, {L"Use proxy", L"利用する"}},
    {134, 117, {L"Apply computer's proxy settings", L"コンピュータのプロキシ設定を読み込む"}},
    {134, 9002, {L"Automatic proxy setup may override manual proxy setup.", L"自動プロキシセットアップは手動プロキシセットアップより優先します。"}},
    {134, 9003, {L"Automatic proxy setup", L"自動プロキシセットアップ"}},
    {134, 1027, {L"Use setup script", L"セットアップ スクリプトを使う"}},
    {134, 1006, {L"Script address", L"スクリプトのアドレス"}},
    {134, 9004, {L"Manual proxy setup", L"手動プロキシセットアップ"}},
    {134, 1026, {L"Use a proxy server", L"プロキシサーバを使う"}},
    {134, 1005, {L"Host", L"ホスト"}},
    {134, 1007, {L"Port", L"ポート"}},
    {134, 1025, {L"Use HTTP Proxy Authentication", L"HTTP Proxyの認証を利用する"}},
    {134, 1008, {L"Username", L"ユーザ名"}},
    {134, 1009, {L"Password", L"パスワード"}},
    {134, 1039, {L"Display name on destination list in %s viewer", L"%s viewerの接続先一覧の表示名"}},
    {134, 1011, {L"Target PC name", L"接続先機器名"}},
    {134, 1012, {L"Group name", L"グループ名"}},
    {134, 1, {L"OK", L"OK"}},
    {134, 2, {L"Cancel", L"キャンセル"}},
    {140, 0, {L"Reconnect", L"再接続"}},
    {140, 9001, {L"Modified settings have been successfully saved.\nDo you wish to disconnect current connection and reconnect to telvanor server ?", L"変更された設定が保存されました。\n現在の接続を切断・再接続しますか？"}},
    {140, 1, {L"Reconnect", L"切断・再接続する"}},
    {140, 2, {L"Cancel", L"キャンセル"}},
    {142, 0, {L"Failed to apply settings", L"読み込み失敗"}},
    {142, 1, {L"OK", L"OK"}},
};
// clang-format on

} // namespace

std::wstring DialogTexts::Get(int dialog, int control)
{
    for (const Row& row : kRows) {
        if (row.dialog == dialog && row.control == control) {
            return QLCOMMON::StrRes::s_uiLanguage == 1 ? row.text[1] : row.text[0];
        }
    }
    return {};
}

} // namespace QLAGENTGUI
