-- The demo skin: a 640 x 480 window with a title, the update's progress drawn every frame, an
-- update button, a start-game button and a close button. Escape closes the window too.
-- Every status the skin sees is noted, one line each, in "demo_status.txt" in the game folder,
-- so that whoever runs the demo can tell what happened.

-- The demo list server; scripts/run starts it on this port.
LIST_NAME = "demo"
LIST_IP = "127.0.0.1"
LIST_PORT = 27450
-- The game server the stand-in client is told of.
GAME_NAME = "demo"
GAME_IP = "127.0.0.1"
GAME_PORT = 7000

WIDTH = 640
HEIGHT = 480

buttons = {
  {name = "update", x = 60, y = 392, w = 200, h = 48, label = "Update"},
  {name = "start", x = 380, y = 392, w = 200, h = 48, label = "Start game"},
  {name = "close", x = 600, y = 8, w = 32, h = 28, label = "X"},
}
hover = nil
lastNoted = nil

function note(text)
  local file = io.open("demo_status.txt", "a")
  if file then
    file:write(text, "\n")
    file:close()
  end
end

function busy(status) return status >= 1 and status <= 4 end

-- Whether the button can be pressed now.
function enabled(button, status)
  if button.name == "update" then return not busy(status) end
  if button.name == "start" then return status == 9 end
  return true
end

function buttonAt(x, y)
  for i = 1, table.getn(buttons) do
    local b = buttons[i]
    if x >= b.x and x < b.x + b.w and y >= b.y and y < b.y + b.h then return b end
  end
  return nil
end

-- The progress text of a running download: file name, file index, file count, bytes, size.
function progress(info)
  local _, _, file, cf, tf, cb, tb = string.find(info, "^file=(.*), cf=(%d+), tf=(%d+), cb=(%d+), tb=(%d+)$")
  if not file then return nil end
  return {file = file, cf = tonumber(cf), tf = tonumber(tf), cb = tonumber(cb), tb = tonumber(tb)}
end

function drawButton(b, status)
  local image = "button.tga"
  if b.name == "close" then image = "close.tga" end
  if not enabled(b, status) then
    image = "button_off.tga"
  elseif hover == b then
    image = "button_hot.tga"
    if b.name == "close" then image = "close_hot.tga" end
  end
  DrawImg(image, b.x, b.y, b.x + b.w, b.y + b.h, 1)
  SetStrFont(1)
  SetStrAlign(1, 1)
  SetStrColor(1, 1, 1)
  DrawStr(b.label, b.x, b.y, b.x + b.w, b.y + b.h, 1)
end

function OnStart()
  SetFont(0, 30, "Liberation Sans")
  SetFont(1, 18, "Liberation Sans")
  SetFont(2, 14, "Liberation Mono")
  note("start")
end

function OnRender()
  local status = GetUpdateStatus()
  local info = GetUpdateInfo()
  local line = status .. " " .. info
  if line ~= lastNoted then
    lastNoted = line
    note("status " .. line)
  end

  OnBeginRender()
  SetClip(0, 0, WIDTH, HEIGHT)
  DrawImg("background.tga", 0, 0, WIDTH, HEIGHT, 1)

  SetStrFont(0)
  SetStrAlign(0, 1)
  SetStrColor(1, 0.9, 0.6)
  DrawStr("Demo game launcher", 24, 4, 590, 44, 1)

  SetStrFont(1)
  SetStrAlign(0, 0)
  SetStrColor(0.85, 0.9, 1)
  DrawStr("Update brings the game folder up to date; then start the game.", 40, 110, 600, 140, 1)

  -- The status line and, while files arrive, the current file's progress.
  SetStrColor(1, 1, 1)
  DrawStr("Status " .. status, 40, 200, 600, 226, 1)
  SetStrFont(2)
  DrawStr(info, 40, 232, 600, 256, 1)
  DrawImg("bar.tga", 60, 300, 580, 316, 1)
  local p = nil
  if status == 4 then p = progress(info) end
  local filled = 0
  if status == 9 then filled = 520 end
  if p and p.tb > 0 then filled = math.min(520, math.floor(520 * p.cb / p.tb)) end
  if filled > 0 then DrawImg("bar_fill.tga", 60, 300, 60 + filled, 316, 1) end
  if p then
    SetStrFont(1)
    DrawStr("File " .. p.cf .. " of " .. p.tf .. ": " .. p.file .. " (" .. p.cb .. " of " .. p.tb .. " bytes)",
            40, 324, 600, 350, 1)
  end

  for i = 1, table.getn(buttons) do drawButton(buttons[i], status) end
  OnEndRender()
end

function OnMouseMove(x, y) hover = buttonAt(x, y) end

function OnMouseLUp(x, y)
  local b = buttonAt(x, y)
  local status = GetUpdateStatus()
  if not b or not enabled(b, status) then return end
  note("click " .. b.name)
  if b.name == "update" then
    StartUpdate(LIST_NAME, LIST_IP, LIST_PORT)
  elseif b.name == "start" then
    StartGame(GAME_NAME, GAME_IP, GAME_PORT)
  else
    WindowClose()
  end
end

function OnKeyUp(key)
  if key == 27 then
    note("escape")
    WindowClose()
  end
end

-- The title bar drags the window.
function OnHitCaption(x, y) return y < 44 and buttonAt(x, y) == nil end

function OnStop() note("stop") end

WindowCreate(0, 0, WIDTH, HEIGHT, true)
