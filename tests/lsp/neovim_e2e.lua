-- Neovim's own LSP client against quillo-lsp, headless: open a source with a trap and an
-- error, wait for the diagnostics, then ask for a hover and a definition, rename a label and
-- apply a quick fix.
-- Run: QUILLO_LSP=path/to/quillo-lsp QUILLO_NEOVIM_CONFIG=editors/neovim/quillo.lua \
--        nvim --headless -u NONE -i NONE -c "luafile neovim_e2e.lua"
local failures = {}
local function check(condition, what)
  if not condition then
    table.insert(failures, what)
  end
end

local folder = vim.fn.tempname()
vim.fn.mkdir(folder, 'p')
local path = folder .. '/game.asm'
-- 8000: LD A,3 (3E 03); 8002: LD (COUNT),A; LDX is no instruction; START again at 8005.
vim.fn.writefile({
  '; a game',             -- 0
  '        ORG 8000',     -- 1
  'LIVES   EQU 3',        -- 2
  'START:  LD A,LIVES',   -- 3
  '        LD (COUNT),A', -- 4
  '        LDX A,5',      -- 5
  'START:  NOP',          -- 6
  'COUNT:  DEFB 0',       -- 7
  '        CALL CLAER',   -- 8: a name read as a number
}, path)

-- The configuration the README gives, as a user would load it.
vim.cmd('luafile ' .. vim.fn.fnameescape(os.getenv('QUILLO_NEOVIM_CONFIG')))
vim.cmd('cd ' .. vim.fn.fnameescape(folder))
vim.cmd('edit ' .. vim.fn.fnameescape(path))
local buffer = vim.api.nvim_get_current_buf()

local arrived = vim.wait(15000, function() return #vim.diagnostic.get(buffer) >= 2 end, 50)
check(arrived, 'two diagnostics arrived')
local byLine = {}
for _, diagnostic in ipairs(vim.diagnostic.get(buffer)) do
  byLine[diagnostic.lnum] = diagnostic
end
check(byLine[5] and byLine[5].severity == vim.diagnostic.severity.ERROR
  and byLine[5].message:match('^Syntax Error'), 'a Syntax Error on LDX A,5')
check(byLine[6] and byLine[6].severity == vim.diagnostic.severity.WARN
  and byLine[6].message:match('Duplicate Label'), 'a Duplicate Label warning on the second START')

-- A client is listed for the buffer once it is initialised.
local client = select(2, next(vim.lsp.buf_get_clients(buffer)))
check(client ~= nil, 'the client started and is attached to the buffer')
local uri = vim.uri_from_bufnr(buffer)
local hover = client and client.request_sync('textDocument/hover',
  { textDocument = { uri = uri }, position = { line = 3, character = 14 } }, 10000, buffer)
local hoverText = hover and hover.result and hover.result.contents.value or ''
check(hoverText:match('%*%*LIVES%*%* = 0003H %(3%)') and hoverText:match('EQU defined at game%.asm:3'),
  'hover on LIVES: ' .. hoverText)

local definition = client and client.request_sync('textDocument/definition',
  { textDocument = { uri = uri }, position = { line = 4, character = 13 } }, 10000, buffer)
local target = definition and definition.result and definition.result[1]
check(target and target.uri == uri and target.range.start.line == 7 and target.range.start.character == 0,
  'definition of COUNT on line 8: ' .. vim.inspect(target))

-- Rename LIVES through Neovim's own rename: the definition and its use change.
vim.api.nvim_win_set_cursor(0, { 4, 14 })
vim.lsp.buf.rename('LIFE')
local renamed = vim.wait(10000, function()
  local lines = vim.api.nvim_buf_get_lines(buffer, 2, 4, false)
  return lines[1] == 'LIFE   EQU 3' and lines[2] == 'START:  LD A,LIFE'
end, 50)
check(renamed, 'LIVES renamed LIFE: ' .. vim.inspect(vim.api.nvim_buf_get_lines(buffer, 2, 4, false)))

-- A quick fix through Neovim's own code action: a warning of a class is ignored on its line.
-- The choice that Neovim asks the user for is the one that adds quillo-ignore.
vim.wait(10000, function() return #vim.diagnostic.get(buffer, { lnum = 8 }) > 0 end, 50)
local classed
for _, diagnostic in ipairs(vim.diagnostic.get(buffer)) do
  local code = diagnostic.user_data and diagnostic.user_data.lsp and diagnostic.user_data.lsp.code
  if code then
    classed = { line = diagnostic.lnum, code = code }
    break
  end
end
if classed then
  vim.ui.select = function(items, options, on_choice)
    for _, item in ipairs(items) do
      if options.format_item(item):match('quillo%-ignore') then
        return on_choice(item)
      end
    end
    on_choice(nil)
  end
  vim.api.nvim_win_set_cursor(0, { classed.line + 1, 9 })
  vim.lsp.buf.code_action()
  local fixed = vim.wait(10000, function()
    local line = vim.api.nvim_buf_get_lines(buffer, classed.line, classed.line + 1, false)[1]
    if not line:match('quillo%-ignore%(' .. classed.code:gsub('%-', '%%-') .. '%)') then
      return false
    end
    for _, diagnostic in ipairs(vim.diagnostic.get(buffer, { lnum = classed.line })) do
      local code = diagnostic.user_data and diagnostic.user_data.lsp and diagnostic.user_data.lsp.code
      if code == classed.code then
        return false
      end
    end
    return true
  end, 50)
  check(fixed, 'the code action ignored ' .. classed.code .. ' on line ' .. (classed.line + 1))
else
  io.stderr:write('neovim end to end: no diagnostic has a warning class, so no quick fix was tried\n')
end

if client then
  client.stop()
end
vim.fn.delete(folder, 'rf')
if #failures > 0 then
  for _, failure in ipairs(failures) do
    io.stderr:write('FAIL: ' .. failure .. '\n')
  end
  vim.cmd('cquit 1')
end
io.stderr:write('neovim end to end: all checks passed\n')
vim.cmd('qall!')
