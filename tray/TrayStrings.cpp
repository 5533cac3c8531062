#include "tray/TrayStrings.h"

#include "win-common/messages/StrRes.h"

namespace QLAGENTGUI {

namespace {

struct Row {
    int id;
    const wchar_t* text[2]; // English, Japanese
};

// clang-format off
constexpr Row kRows[] = {
    {12, {L"Client program service is not running.", L"クライアントプログラムのサービスが停止しています。"}},
    {13, {L"(Reference code:%d (%s))", L"(お問い合わせコード:%d (%s))"}},
    {16, {L"Proxy server is not configured for this computer.\n\nUncheck \"Use proxy\" setting in the HTTP Proxy.", L"「プロキシサーバを使う」、「セットアップ スクリプトを使う」設定がどちらも無効になっており、コンピュータのProxyは設定されていません。\n\n%BRAND_NAME_JP%のHTTP Proxyの「利用する」のチェックボックスを外してください。 "}},
    {32, {L"Failed to apply settings to %BRAND_NAME% Service.\n\nPlease make sure that %BRAND_NAME% Service is running.", L"%BRAND_NAME% Serviceに設定を反映できませんでした。\n\n%BRAND_NAME% Serviceが起動しているか確認してください。"}},
    {42, {L"Unable to save settings of client program.\n\nReinstall the client program and make sure that the settings can be saved.", L"クライアントプログラムの設定が保存できませんでした。\n\nクライアントプログラムの再インストールをし、設定が保存できることを確認してください。"}},
    {52, {L"Port number set for the client program is wrong.\n\nSet \"Port\" in the range of 0 to 65535 in the settings screen.", L"クライアントプログラムに設定したポートが間違っています。\n\n設定画面の「ポート」は 0 ～ 65535 の範囲で入力してください。"}},
    {62, {L"You do not have permission to perform this operation.", L"この操作を行う権限はありません。"}},
    {72, {L"Stopped because connection to the %BRAND_NAME% server failed. \n", L"%BRAND_NAME_JP%サーバへの接続が失敗したため、停止しました。"}},
    {92, {L"Proxy host name is blank for HTTP Proxy settings.\n\nUncheck \"Use a proxy server\" setting in the HTTP Proxy or enter the correct information of \"Host\" and \"Port\" number in the HTTP Proxy setting.", L"「プロキシサーバを使う」がオンになっていますが、Proxyの情報が未入力です。\n\n「プロキシサーバを使う」をオフにするか、Proxy情報の「ホスト」「ポート」に正しい情報を入力してください。"}},
    {101, {L"%BRAND_NAME% notification area application", L"%BRAND_NAME% 通知領域アプリケーション"}},
    {102, {L"You are using the latest version of %BRAND_NAME% client.", L"ご利用中の %BRAND_NAME% クライアントは最新です。"}},
    {103, {L"%BRAND_NAME% (Click to copy to clipboard)", L"%BRAND_NAME% (クリックしてクリップボードにコピー)"}},
    {104, {L"%BRAND_NAME% Disconnected", L"%BRAND_NAME% 切断"}},
    {105, {L"%BRAND_NAME% Confirming connection to the Server...", L"%BRAND_NAME% 接続準備中"}},
    {106, {L"%BRAND_NAME% Connected to the Server", L"%BRAND_NAME% 接続完了"}},
    {107, {L"%BRAND_NAME% Connected from remote device", L"%BRAND_NAME%手元端末接続中"}},
    {108, {L"%BRAND_NAME% Disconnecting", L"%BRAND_NAME% 切断中"}},
    {115, {L"Service is not running.", L"サービスが起動していません"}},
    {116, {L"%BRAND_NAME% Failed to connect to the Server", L"%BRAND_NAME% 接続失敗"}},
    {122, {L"Do you want to check for %BRAND_NAME% client updates?\n\nWhen an update is found it will be installed automatically. %BRAND_NAME% session will be disconnected during the installation. The PC may reboot.", L"新しい %BRAND_NAME% クライアントがあるかチェックしますか？\n\n見つかった場合は自動的にインストールします。インストール中は%BRAND_NAME%セッションが切断されます。PCが再起動する場合があります。"}},
    {132, {L"Failed to check for %BRAND_NAME% client updates.", L"新しい %BRAND_NAME% クライアントのチェックに失敗しました。"}},
    {152, {L"Script address is blank for HTTP Proxy settings.\n\nUncheck \"Use setup script\" setting in the HTTP Proxy or enter the correct information of \"Script address\" in the HTTP Proxy setting.", L"「セットアップ スクリプトを使う」設定がオンになっていますが、「スクリプトのアドレス」が未入力です。\n\n「セットアップ スクリプトを使う」設定をオフにするか、「スクリプトのアドレス」に正しい情報を入力してください。"}},
    {162, {L"Your old password will expire in %d days, %d hours, and %d minutes. Please update your password to continue logging in.", L"旧パスワードでログインしています。旧パスワードは%d日%d時間%d分後に無効になり、ログインできなくなります。新しいパスワードを保存しなおしてください。 "}},
    {172, {L"Your old password is no longer valid. Please save your new password to ensure uninterrupted login.", L"旧パスワードでログインしています。旧パスワードはすでに無効になっており、このままでは再接続などの契機で、ログインできなくなります。新しいパスワードを保存しなおしてください。"}},
    {29107, {L"Reference code:%d (%s)\n%s", L"お問い合わせコード:%d (%s)\n%s"}},
    // The message dialog's own texts, by the id of the control that shows them.
    {29001, {L"Message - %BRAND_NAME%", L"メッセージ - %BRAND_NAME%"}},
    {29105, {L"Reference code: %d (%s)\r\nUsername: %s", L"お問い合わせコード: %d (%s)\r\nお客様のユーザ名: %s"}},
    {29106, {L"&Copy error information to clipboard", L"情報をクリップボードにコピーする(&C)"}},
    {29112, {L"Contact us with this information copied by the button below.", L"お問い合わせの際は、「情報をクリップボードにコピーする」ボタンでコピーした情報をお知らせください。"}},
    {29301, {L"----------From here-----------\n", L"----------ここから------------\n"}},
    {29302, {L"\n----------To here-------------\n", L"\n----------ここまで------------\n"}},
    {29303, {L"\n------------------------------\n", L"\n------------------------------\n"}},
    {29304, {L"%d. %s\n%s", L"%d. %s\n%s"}},
    {29305, {L"Inquiry Information", L"お問い合わせ内容"}},
    {29306, {L"Customer Information", L"お客様情報"}},
    {29307, {L"Network Adapter", L"ネットワークアダプタ"}},
    {29308, {L"MAC Address", L"MACアドレス"}},
    {29309, {L"IP Address", L"IPアドレス"}},
    {29310, {L"OS", L"OS"}},
    {29311, {L"Firewall Status", L"ファイアウォールの状態"}},
    {29312, {L"Antivirus Software in Use", L"使用中のウイルス対策ソフト"}},
    {29313, {L"HTTP Proxy", L"HTTP Proxy"}},
    {29314, {L"Local Area Network (LAN) Settings (Internet Options)", L"ローカル エリア ネットワーク (LAN) の設定 (インターネットオプション)"}},
    {29315, {L"WinHTTP Proxy", L"WinHTTP Proxy"}},
    {29316, {L"Date", L"日時"}},
    {29317, {L"Code", L"コード"}},
    {29318, {L"Message", L"メッセージ"}},
    {29319, {L"Program", L"プログラム"}},
    {29320, {L"Version", L"バージョン"}},
    {29321, {L"Username", L"ユーザ名"}},
    {29322, {L"Server", L"サーバ"}},
    {29323, {L"Domain Profile", L"ドメインプロファイル"}},
    {29324, {L"Private Profile", L"プライべートプロファイル"}},
    {29325, {L"Public Profile", L"パブリックプロファイル"}},
    {29326, {L"Use proxy", L"利用する"}},
    {29327, {L"Use Internet Options settings", L"インターネットオプションの設定を使う"}},
    {29328, {L"Proxy Server", L"プロキシサーバ"}},
    {29329, {L"Use HTTP Proxy Authentication", L"HTTP Proxyの認証を利用する"}},
    {29330, {L"Use automatic configuration script", L"自動構成スクリプトを使用する"}},
    {29331, {L"Address", L"アドレス"}},
    {29332, {L"HTTP", L"HTTP"}},
    {29333, {L"Secure", L"Secure"}},
    {29334, {L"FTP", L"FTP"}},
    {29335, {L"Socks", L"Socks"}},
    {29336, {L"Use a proxy server for your LAN", L"LAN にプロキシ サーバを使用する"}},
    {29337, {L"Port", L"ポート"}},
    {29339, {L"Automatic configuration script", L"自動構成スクリプト"}},
    {29340, {L"ON", L"ON"}},
    {29341, {L"OFF", L"OFF"}},
    {29342, {L"N/A", L"N/A"}},
    {29343, {L"System Boot Time", L"システム起動時間"}},
    {29344, {L"Windows Security Center (WSC) Status", L"Windowsセキュリティセンター (WSC) の状態"}},
    // What this system shows in place of sources it does not have.
    {29345, {L"N/A (not available on Linux)", L"N/A (Linuxでは取得できません)"}},
    {29346, {L"Memory", L"メモリ"}},
    {29347, {L"Service", L"サービス"}},
    {29348, {L"Log folder", L"ログフォルダ"}},
    {29349, {L"%I64u MB total, %I64u MB available", L"合計 %I64u MB、空き %I64u MB"}},
    {29370, {L"Copied to clipboard.\nContact us via email etc. by pasting this information. ", L"クリップボードにコピーしました。\nメール等に貼り付けてお問い合わせください。"}},
    {29371, {L"Copied to clipboard - %BRAND_NAME%", L"コピー完了 - %BRAND_NAME%"}},
};
// clang-format on

const Row* Find(int id)
{
    for (const Row& row : kRows) {
        if (row.id == id) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

std::wstring TrayStrings::Get(int id)
{
    return Get(id, QLCOMMON::StrRes::s_uiLanguage);
}

std::wstring TrayStrings::Get(int id, int language)
{
    const Row* row = Find(id);
    if (row == nullptr) {
        return {};
    }
    return language == 1 && row->text[1] != nullptr ? row->text[1] : row->text[0];
}

bool TrayStrings::Has(int id)
{
    return Find(id) != nullptr;
}

} // namespace QLAGENTGUI
