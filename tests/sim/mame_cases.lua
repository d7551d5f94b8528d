-- Runs test cases one instruction at a time in MAME's debugger, headless, and writes what each
-- did. Each line of the case file (KORVA_CASES) is "REG=HEX ... | ADDR=HEX ... | ROM ADDR=HEX ...":
-- the registers to set, bytes to write through the CPU's address space, and bytes to write into
-- the ROM region (vectors, code outside RAM). For each case one line goes to KORVA_RESULTS: the
-- registers after the step, the bytes written during it, and the cycles it took.
local cases_path = os.getenv("KORVA_CASES")
local results_path = os.getenv("KORVA_RESULTS")
local region_name = os.getenv("KORVA_ROM_REGION")
local region_base = tonumber(os.getenv("KORVA_ROM_BASE") or "0", 16)
local registers = {}
for name in string.gmatch(os.getenv("KORVA_REGISTERS"), "%S+") do table.insert(registers, name) end

local cpu = manager.machine.devices[":maincpu"]
local debugger = manager.machine.debugger
local space = cpu.spaces["program"]
local region = manager.machine.memory.regions[region_name]
local out = assert(io.open(results_path, "w"))

local cases = {}
for line in io.lines(cases_path) do table.insert(cases, line) end

local writes = {}
local recording = false
local tap = space:install_write_tap(0x0000, space.address_mask, "korva", function(offset, data, mask)
  if recording then table.insert(writes, string.format("%04X=%02X", offset, data)) end
  return data
end)

local function total_cycles()
  debugger:command('printf "%X", totalcycles')
  local log = debugger.consolelog
  return tonumber(log[#log], 16)
end

local phase = "reset"
local index = 0
local before = 0
local function lead()
  writes = {}
  before = total_cycles()
  recording = true
  phase = "stepped"
  debugger:command("step")
end

local function step()
  if phase == "done" or debugger.execution_state ~= "stop" then return end
  if phase == "lead" then return lead() end
  if phase == "reset" then
    -- The first step runs the reset sequence.
    phase = "setup"
    debugger:command("step")
    return
  end
  if phase == "stepped" then
    recording = false
    local after = total_cycles()
    local state = {}
    for _, name in ipairs(registers) do
      table.insert(state, string.format("%s=%X", name, cpu.state[name].value))
    end
    out:write(table.concat(state, " "), " | ", table.concat(writes, " "), " | ", tostring(after - before), "\n")
    out:flush()
    phase = "setup"
  end
  index = index + 1
  if index > #cases then
    phase = "done"
    out:close()
    tap:remove()
    manager.machine:exit()
    return
  end
  local fields = {}
  for field in string.gmatch(cases[index] .. "|", "([^|]*)|") do table.insert(fields, field) end
  for address, value in string.gmatch(fields[3] or "", "(%x+)=(%x+)") do
    region:write_u8(tonumber(address, 16) - region_base, tonumber(value, 16))
  end
  for address, value in string.gmatch(fields[2] or "", "(%x+)=(%x+)") do
    space:write_u8(tonumber(address, 16), tonumber(value, 16))
  end
  for name, value in string.gmatch(fields[1], "(%w+)=(%x+)") do
    cpu.state[name].value = tonumber(value, 16)
  end
  -- The case's PC is on a one-byte instruction that does nothing, placed before the one to
  -- run: some cores take a branch from the address of the instruction before, which only an
  -- executed instruction sets.
  phase = "lead"
  debugger:command("step")
end


-- An error ends MAME at once, with the reason, rather than leaving it running.
emu.register_periodic(function()
  local ok, message = pcall(step)
  if not ok and phase ~= "done" then
    phase = "done"
    out:write("error: ", tostring(message), "\n")
    out:close()
    manager.machine:exit()
  end
end)
