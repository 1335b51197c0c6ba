/*
 * Builds the text of two PowerShell scripts from raw string templates, filling each %1 with a
 * quoted literal; nothing is executed here. One script announces changed Internet Settings, the
 * other first sets the default connection to direct through WinInet and then sends the same kind
 * of announcement. Inside each template, C# source sits in a here-string that Add-Type compiles.
 * PowerShell wants the closing '@ at the very start of its line, so the templates must not be
 * indented.
 */
#include "connection/windows_proxy_scripts.h"

namespace solvane::connection {
namespace {

// Both scripts declare the two native calls they need; a script runs in a fresh
// PowerShell process, so the types are never declared twice.
const char *const kRefreshScript = R"PS($signature = @'
using System;
using System.Runtime.InteropServices;
public static class WinInetProxyRefresh {
    [DllImport("wininet.dll", SetLastError = true)]
    public static extern bool InternetSetOption(IntPtr hInternet, int dwOption, IntPtr lpBuffer, int dwBufferLength);
    [DllImport("user32.dll", SetLastError = true, CharSet = CharSet.Unicode)]
    public static extern IntPtr SendMessageTimeout(IntPtr hWnd, uint Msg, UIntPtr wParam, string lParam, uint fuFlags, uint uTimeout, out UIntPtr lpdwResult);
}
'@
try { Add-Type -TypeDefinition $signature -ErrorAction SilentlyContinue | Out-Null } catch { }
$result = [UIntPtr]::Zero
[WinInetProxyRefresh]::InternetSetOption([IntPtr]::Zero, 37, [IntPtr]::Zero, 0) | Out-Null
[WinInetProxyRefresh]::InternetSetOption([IntPtr]::Zero, 39, [IntPtr]::Zero, 0) | Out-Null
[WinInetProxyRefresh]::SendMessageTimeout([IntPtr]0xffff, 0x001A, [UIntPtr]::Zero, %1, 0x0002, 5000, [ref]$result) | Out-Null
Start-Sleep -Milliseconds 150
[WinInetProxyRefresh]::InternetSetOption([IntPtr]::Zero, 39, [IntPtr]::Zero, 0) | Out-Null
[WinInetProxyRefresh]::InternetSetOption([IntPtr]::Zero, 37, [IntPtr]::Zero, 0) | Out-Null
)PS";

// SetManualProxy hands WinInet four entries in one list: the flags under options 1 and 10, then
// server and bypass. Entry i lies at options + i * optionSize, so 16-byte entries start at 0, 16,
// 32 and 48. The blocks are unmanaged memory, freed in the finally part, and the IntPtr.Zero start
// values let it skip whatever was not allocated when an exception came early. The native error
// code is read right after the failed call, before another call can replace it. 'Stop' makes an
// error end the script, so the process exits with a failure its caller can see.
const char *const kDisableScript = R"PS($ErrorActionPreference = 'Stop'
$signature = @'
using System;
using System.ComponentModel;
using System.Runtime.InteropServices;
public static class WinInetProxyConfig {
    public const int INTERNET_OPTION_REFRESH = 37;
    public const int INTERNET_OPTION_SETTINGS_CHANGED = 39;
    public const int INTERNET_OPTION_PER_CONNECTION_OPTION = 75;
    public const int INTERNET_PER_CONN_FLAGS = 1;
    public const int INTERNET_PER_CONN_FLAGS_UI = 10;
    public const int INTERNET_PER_CONN_PROXY_SERVER = 2;
    public const int INTERNET_PER_CONN_PROXY_BYPASS = 3;
    public const int PROXY_TYPE_DIRECT = 0x1;
    public const int PROXY_TYPE_PROXY = 0x2;
    public const uint WM_SETTINGCHANGE = 0x001A;
    public const uint SMTO_ABORTIFHUNG = 0x0002;

    [StructLayout(LayoutKind.Explicit)]
    public struct INTERNET_PER_CONN_OPTION_VALUE {
        [FieldOffset(0)] public int dwValue;
        [FieldOffset(0)] public IntPtr pszValue;
        [FieldOffset(0)] public System.Runtime.InteropServices.ComTypes.FILETIME ftValue;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct INTERNET_PER_CONN_OPTION {
        public int dwOption;
        public INTERNET_PER_CONN_OPTION_VALUE Value;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct INTERNET_PER_CONN_OPTION_LIST {
        public int dwSize;
        public IntPtr pszConnection;
        public int dwOptionCount;
        public int dwOptionError;
        public IntPtr pOptions;
    }

    [DllImport("wininet.dll", SetLastError = true)]
    public static extern bool InternetSetOption(IntPtr hInternet, int dwOption, IntPtr lpBuffer, int dwBufferLength);
    [DllImport("user32.dll", SetLastError = true, CharSet = CharSet.Unicode)]
    public static extern IntPtr SendMessageTimeout(IntPtr hWnd, uint Msg, UIntPtr wParam, string lParam, uint fuFlags, uint uTimeout, out UIntPtr lpdwResult);

    public static void SetManualProxy(bool enable, string proxyServer, string proxyBypass) {
        int flags = enable ? (PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY) : PROXY_TYPE_DIRECT;
        string server = enable ? (proxyServer ?? "") : "";
        string bypass = enable ? (proxyBypass ?? "") : "";
        int optionSize = Marshal.SizeOf(typeof(INTERNET_PER_CONN_OPTION));
        IntPtr serverText = IntPtr.Zero;
        IntPtr bypassText = IntPtr.Zero;
        IntPtr options = IntPtr.Zero;
        IntPtr list = IntPtr.Zero;
        try {
            serverText = Marshal.StringToHGlobalUni(server);
            bypassText = Marshal.StringToHGlobalUni(bypass);
            INTERNET_PER_CONN_OPTION[] values = new INTERNET_PER_CONN_OPTION[4];
            values[0].dwOption = INTERNET_PER_CONN_FLAGS;
            values[0].Value.dwValue = flags;
            values[1].dwOption = INTERNET_PER_CONN_FLAGS_UI;
            values[1].Value.dwValue = flags;
            values[2].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
            values[2].Value.pszValue = serverText;
            values[3].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
            values[3].Value.pszValue = bypassText;
            options = Marshal.AllocCoTaskMem(optionSize * values.Length);
            for (int i = 0; i < values.Length; i++) {
                Marshal.StructureToPtr(values[i], new IntPtr(options.ToInt64() + i * optionSize), false);
            }
            INTERNET_PER_CONN_OPTION_LIST optionList = new INTERNET_PER_CONN_OPTION_LIST();
            optionList.dwSize = Marshal.SizeOf(typeof(INTERNET_PER_CONN_OPTION_LIST));
            optionList.pszConnection = IntPtr.Zero;
            optionList.dwOptionCount = values.Length;
            optionList.dwOptionError = 0;
            optionList.pOptions = options;
            list = Marshal.AllocCoTaskMem(optionList.dwSize);
            Marshal.StructureToPtr(optionList, list, false);
            if (!InternetSetOption(IntPtr.Zero, INTERNET_OPTION_PER_CONNECTION_OPTION, list, optionList.dwSize)) {
                int code = Marshal.GetLastWin32Error();
                throw new Win32Exception(code, "InternetSetOption(INTERNET_OPTION_PER_CONNECTION_OPTION) failed (win32=" + code + ")");
            }
            NotifyProxyChanged();
        } finally {
            if (list != IntPtr.Zero) { Marshal.FreeCoTaskMem(list); }
            if (options != IntPtr.Zero) { Marshal.FreeCoTaskMem(options); }
            if (bypassText != IntPtr.Zero) { Marshal.FreeHGlobal(bypassText); }
            if (serverText != IntPtr.Zero) { Marshal.FreeHGlobal(serverText); }
        }
    }

    public static void NotifyProxyChanged() {
        UIntPtr result;
        InternetSetOption(IntPtr.Zero, INTERNET_OPTION_SETTINGS_CHANGED, IntPtr.Zero, 0);
        InternetSetOption(IntPtr.Zero, INTERNET_OPTION_REFRESH, IntPtr.Zero, 0);
        SendMessageTimeout(new IntPtr(0xffff), WM_SETTINGCHANGE, UIntPtr.Zero, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", SMTO_ABORTIFHUNG, 5000, out result);
        System.Threading.Thread.Sleep(150);
        InternetSetOption(IntPtr.Zero, INTERNET_OPTION_SETTINGS_CHANGED, IntPtr.Zero, 0);
        InternetSetOption(IntPtr.Zero, INTERNET_OPTION_REFRESH, IntPtr.Zero, 0);
    }
}
'@
Add-Type -TypeDefinition $signature | Out-Null
[WinInetProxyConfig]::SetManualProxy($false, %1, %1)
)PS";

} // namespace

// The script sends WinInet option 37 (refresh) and 39 (settings changed), then broadcasts
// WM_SETTINGCHANGE to the top-level windows, giving each up to 5000 ms and giving up early on a
// hung one. After a pause of 150 ms both options are sent once more, in the opposite order. The
// results of these calls are discarded, so a window that does not answer does not fail the script.
QString WindowsProxyScripts::refreshInternetSettings()
{
    // arg() replaces %1 wherever it stands in the template, so a percent sign followed by a digit
    // must not be added to the script for another purpose. The doubled backslashes are C++
    // escapes; the script receives single ones, which a single-quoted PowerShell literal keeps as
    // they are.
    return QString::fromLatin1(kRefreshScript)
        .arg(singleQuoted(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings")));
}

// SetManualProxy is called with enable false, which selects PROXY_TYPE_DIRECT alone as the flags.
// It announces the change itself through NotifyProxyChanged, so the refresh script is not needed
// for this step to be noticed.
QString WindowsProxyScripts::disableWinInetProxy()
{
    // One arg() call fills both %1 places, the server and the bypass argument. SetManualProxy does
    // not use either of them while enable is false, but the call still needs valid literals there.
    return QString::fromLatin1(kDisableScript).arg(singleQuoted(QString()));
}

QString WindowsProxyScripts::singleQuoted(const QString &text)
{
    QString doubled = text;
    // Inside single quotes PowerShell reads two quotes as one, so it's becomes 'it''s'. Variables
    // and backticks are not expanded in such a literal, so the quote is the character that has to
    // be escaped here.
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

} // namespace solvane::connection
