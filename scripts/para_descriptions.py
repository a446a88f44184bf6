#!/usr/bin/env python3
"""Writes the parameter description fragments of SysMessage.ini from the virtual drive's
firmware tables (src/vdrive/data/*.tsv): one section per description set, key
"P<g>-<nn>.<language>". English is the table's name, traditional Chinese comes from the table
below, simplified Chinese from that through OpenCC (Debian package opencc, needed only to run
this script)."""
import pathlib
import re
import subprocess

ROOT = pathlib.Path(__file__).resolve().parent.parent
DATA = ROOT / "src" / "vdrive" / "data"
OUT = ROOT / "resources" / "texts" / "SysMessage"


def load(name, seen=None):
    """Names of a table and its bases: {(group, number): name}."""
    path = DATA / f"{name}.tsv"
    names, base, group = {}, None, None
    for line in path.read_text(encoding="utf-8").splitlines():
        s = line.split("#", 1)[0].rstrip()
        if not s.strip():
            continue
        m = re.match(r"\s*base\s*=\s*(\S+)", s)
        if m:
            base = m.group(1)
            continue
        m = re.match(r"\[group (\d+)", s)
        if m:
            group = int(m.group(1))
            continue
        if s.startswith("["):
            group = None
            continue
        if group is None:
            continue
        cols = s.split()
        if len(cols) >= 8 and cols[0].isdigit():
            names[(group, int(cols[0]))] = " ".join(cols[7:])
    merged = load(base) if base else {}
    merged.update(names)
    return merged


PATTERNS = [
 (r"Alarm history (\d+)", r"異警記錄 \1"),
 (r"Analog monitor (\d+) scale", r"類比監視 \1 比例"),
 (r"Analog monitor (\d+) source", r"類比監視 \1 來源"),
 (r"Calibration word (\d+)", r"校正字組 \1"),
 (r"Current detector (\w+) offset", r"電流偵測 \1 偏移"),
 (r"DI(\d) function", r"DI\1 功能"),
 (r"DO(\d) function", r"DO\1 功能"),
 (r"Electronic gear numerator (\d+)", r"電子齒輪比分子 \1"),
 (r"Factory test setting (\d+)", r"原廠測試設定 \1"),
 (r"Internal position (\d+) pulses", r"內部位置 \1 脈波數"),
 (r"Internal position (\d+) revolutions", r"內部位置 \1 圈數"),
 (r"Internal speed command (\d+)", r"內部速度命令 \1"),
 (r"Internal torque limit (\d+)", r"內部扭矩限制 \1"),
 (r"Monitor (\d+) output offset", r"監視 \1 輸出偏移"),
 (r"PR move speed (\d+)", r"PR 移動速度 \1"),
 (r"PR timer (\d+)", r"PR 計時 \1"),
 (r"Polled scope channel (\d+) new samples", r"輪詢示波器通道 \1 新取樣數"),
 (r"Polled scope channel (\d+) sample (\d+)", r"輪詢示波器通道 \1 取樣 \2"),
 (r"Polled scope channel (\d+) variable", r"輪詢示波器通道 \1 變數"),
 (r"Status monitor (\d+)", r"狀態監視 \1"),
 (r"Status register (\d+) item", r"狀態暫存器 \1 項目"),
 (r"Status register (\d+) value", r"狀態暫存器 \1 數值"),
]
WORDS = {
"Acceleration time": "加速時間",
"Adjustment function": "調整功能",
"Analog monitor filter": "類比監視濾波",
"Auto tuning bandwidth": "自動調諧頻寬",
"Auxiliary function": "輔助功能",
"Average load ratio": "平均負載率",
"Back EMF constant": "反電動勢常數",
"Baud rate": "通訊鮑率",
"Brake engage delay": "剎車作動延遲",
"Brake release delay": "剎車釋放延遲",
"Communication error count": "通訊錯誤次數",
"Communication fault action": "通訊異常處理",
"Communication mechanism": "通訊機制",
"Communication protocol": "通訊協定",
"Communication time-out": "通訊逾時",
"Control mode and direction": "控制模式與方向",
"Cooling fan control": "散熱風扇控制",
"Crash protection time": "撞機保護時間",
"Crash protection torque": "撞機保護扭矩",
"DC bus voltage": "直流匯流排電壓",
"Deceleration time": "減速時間",
"Disturbance rejection gain": "擾動抑制增益",
"Drive display selection": "驅動器顯示選擇",
"Drive function switches": "驅動器功能開關",
"Drive power class": "驅動器功率等級",
"Dynamic brake time": "動態剎車時間",
"Electronic gear denominator": "電子齒輪比分母",
"Emergency stop mode": "緊急停止模式",
"Encoder diagnosis busy": "編碼器診斷忙碌",
"Encoder diagnosis item": "編碼器診斷項目",
"Encoder diagnosis sample time": "編碼器診斷取樣時間",
"Encoder diagnosis status": "編碼器診斷狀態",
"Encoder diagnosis value": "編碼器診斷數值",
"Encoder lines": "編碼器線數",
"Encoder output and monitor polarity": "編碼器輸出與監視極性",
"Encoder output pulses": "編碼器輸出脈波數",
"Encoder output pulses per revolution": "編碼器每轉輸出脈波數",
"Encoder resolution": "編碼器解析度",
"Encoder type selection": "編碼器型式選擇",
"Encoder zero offset": "編碼器零點偏移",
"Engineering sub-command": "工程子命令",
"Feed forward smoothing": "前饋平滑",
"Field bus selection": "現場匯流排選擇",
"Firmware version": "韌體版本",
"Forced output word": "強制輸出字組",
"Friction compensation": "摩擦補償",
"Friction compensation filter": "摩擦補償濾波",
"Gain switching condition": "增益切換條件",
"Gain switching level": "增益切換準位",
"Gain switching time": "增益切換時間",
"Heat sink temperature": "散熱片溫度",
"Homing creep speed": "原點復歸低速",
"Homing high speed": "原點復歸高速",
"Homing mode": "原點復歸模式",
"Homing offset": "原點偏移",
"IGBT temperature factor": "IGBT 溫度係數",
"Initial roll radius": "初始捲徑",
"Input debounce time": "輸入防彈跳時間",
"Input scan cycle": "輸入掃描週期",
"Input simulation": "輸入模擬",
"Input status word": "輸入狀態字組",
"Jog speed and command": "寸動速度與命令",
"Keypad key status": "操作器按鍵狀態",
"Keypad lock": "操作器鎖定",
"Last communication error": "最近通訊錯誤",
"Load inertia ratio": "負載慣量比",
"Material thickness": "材料厚度",
"Maximum speed limit": "最高速度限制",
"Monitor display freeze": "監視顯示凍結",
"Monitor mode": "監視模式",
"Motor code": "馬達代碼",
"Motor code setting": "馬達代碼設定",
"Motor inertia class": "馬達慣量等級",
"Motor pole count": "馬達極數",
"Moving average filter": "移動平均濾波",
"Not used": "未使用",
"Notch filter 2 attenuation": "陷波濾波器 2 衰減",
"Notch filter 2 frequency": "陷波濾波器 2 頻率",
"Notch filter attenuation": "陷波濾波器衰減",
"Notch filter frequency": "陷波濾波器頻率",
"Observer filter": "觀測器濾波",
"Observer gain": "觀測器增益",
"Output status word": "輸出狀態字組",
"Overload warning level": "過載警告準位",
"Overspeed alarm level": "過速異警準位",
"PR data saved on power off": "斷電保存 PR 資料",
"PR dwell time": "PR 停留時間",
"PWM frequency selection": "PWM 頻率選擇",
"Peak current": "峰值電流",
"Phase U current": "U 相電流",
"Phase V current": "V 相電流",
"Phase inductance": "相電感",
"Phase resistance": "相電阻",
"Position command filter": "位置命令濾波",
"Position control style": "位置控制方式",
"Position deviation alarm": "位置偏差異警",
"Position feed forward gain": "位置前饋增益",
"Position gain change ratio": "位置增益變化率",
"Position loop gain": "位置迴路增益",
"Positioning complete width": "定位完成範圍",
"Power-on count": "開機次數",
"Present alarm code": "目前異警代碼",
"Pulse deviation clear mode": "脈波偏差清除模式",
"Pulse input type": "脈波輸入型式",
"Pulse input type and filter": "脈波輸入型式與濾波",
"Pulse monitor scale": "脈波監視比例",
"Rated current": "額定電流",
"Rated speed": "額定轉速",
"Regenerative resistor power": "回生電阻功率",
"Regenerative resistor value": "回生電阻值",
"Reply delay": "回應延遲",
"Resonance low pass filter": "共振低通濾波",
"Rotor inertia": "轉子慣量",
"Run time (hours)": "運轉時間 (小時)",
"S-curve time": "S 曲線時間",
"Scope channel selection": "示波器通道選擇",
"Scope stream channel selection": "示波器串流通道選擇",
"Semi-auto inertia estimate": "半自動慣量估測",
"Serial number high word": "序號高字組",
"Serial number low word": "序號低字組",
"Servo on at power up": "上電伺服啟動",
"Servo ready": "伺服就緒",
"Servo status word": "伺服狀態字組",
"Software input mask": "軟體輸入遮罩",
"Software input word": "軟體輸入字組",
"Special function code": "特殊功能代碼",
"Speed analog gain fine adjustment": "速度類比增益微調",
"Speed analog input offset": "速度類比輸入偏移",
"Speed analog offset fine adjustment": "速度類比偏移微調",
"Speed and torque limit switches": "速度與扭矩限制開關",
"Speed arrival window": "速度到達範圍",
"Speed at full analog input": "類比輸入滿刻度速度",
"Speed command at PR end": "PR 結束速度命令",
"Speed command filter": "速度命令濾波",
"Speed detection filter": "速度偵測濾波",
"Speed deviation warning": "速度偏差警告",
"Speed feed forward gain": "速度前饋增益",
"Speed feedback": "速度回授",
"Speed gain change ratio": "速度增益變化率",
"Speed integral compensation": "速度積分補償",
"Speed integral compensation 2": "速度積分補償 2",
"Speed loop gain": "速度迴路增益",
"Station number": "站號",
"Status monitor item (read gives its value)": "狀態監視項目 (讀取為其數值)",
"Stop mode at limit": "極限停止模式",
"Sub-command argument": "子命令參數",
"Sub-command result": "子命令結果",
"Synchronisation setting": "同步設定",
"Target speed reached": "目標速度到達",
"Tension command": "張力命令",
"Torque analog gain fine adjustment": "扭矩類比增益微調",
"Torque analog input offset": "扭矩類比輸入偏移",
"Torque analog offset fine adjustment": "扭矩類比偏移微調",
"Torque at full analog input": "類比輸入滿刻度扭矩",
"Torque command filter": "扭矩命令濾波",
"Torque constant": "扭矩常數",
"Torque feedback": "扭矩回授",
"Torque limit source": "扭矩限制來源",
"Tuning control": "調諧控制",
"Tuning frequency": "調諧頻率",
"Tuning mode": "調諧模式",
"Tuning rotation number": "調諧旋轉圈數",
"Tuning stiffness": "調諧剛性",
"Tuning time": "調諧時間",
"Undervoltage level": "欠壓準位",
"Velocity feed forward filter": "速度前饋濾波",
"Winding mode": "收放捲模式",
"Zero speed range": "零速範圍",
}
def tw(name):
    if name in WORDS: return WORDS[name]
    for p, r in PATTERNS:
        if re.fullmatch(p, name): return re.sub(p, r, name)
    return None


def simplified(texts):
    out = subprocess.run(["opencc", "-c", "tw2sp.json"], input="\n".join(texts), text=True,
                         capture_output=True, check=True).stdout
    return out.split("\n")[: len(texts)]


def write(section, tables):
    names = {}
    for t in tables:
        names.update(load(t))
    keys = sorted(names)
    trad = []
    for k in keys:
        t = tw(names[k])
        if t is None:
            raise SystemExit(f"no translation for {names[k]!r}")
        trad.append(t)
    simp = simplified(trad)
    lines = [f"[{section}]"]
    for (g, n), t, c in zip(keys, trad, simp):
        lines.append(f"P{g}-{n:02d}.0={names[(g, n)]}")
        lines.append(f"P{g}-{n:02d}.1={t}")
        lines.append(f"P{g}-{n:02d}.2={c}")
    (OUT / f"{section}.ini").write_text("\n".join(lines) + "\n", encoding="utf-8")


write("B_PARA", ["B-1023", "B-1025"])
write("A_PARA", ["A-1008", "A-1012", "A-3203", "AP-5012"])
write("AB_PARA", ["AB-3210"])
write("A_PARA_WIDING", ["AW-3150"])
