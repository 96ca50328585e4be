-- quillo-lsp for Neovim 0.7 and later: put this in init.lua, or :luafile it.
-- The server is quillo-lsp on PATH, or the program that QUILLO_LSP names.
local quillo
vim.api.nvim_create_autocmd({ 'BufReadPost', 'BufNewFile' }, {
  pattern = { '*.asm', '*.z80', '*.inc' },
  callback = function(args)
    quillo = quillo or vim.lsp.start_client({
      name = 'quillo',
      cmd = { os.getenv('QUILLO_LSP') or 'quillo-lsp' },
      root_dir = vim.fn.getcwd(),
      -- init_options = { quillo = {
      --   mainSource = 'game.asm',          -- the source that includes the others
      --   warnings = { '-Werror=offset-digits', '-Wno-no-org' },  -- as quillo-run takes them
      --   programFolder = 'bin',            -- where relative INCBIN names are found from
      --   inlayHints = { tStates = false }, -- the bytes without their T-states
      -- } },
    })
    vim.lsp.buf_attach_client(args.buf, quillo)
    local map = function(mode, keys, action) vim.keymap.set(mode, keys, action, { buffer = args.buf }) end
    map('n', 'K', vim.lsp.buf.hover)
    map('n', 'gd', vim.lsp.buf.definition)
    map('n', 'gr', vim.lsp.buf.references)
    map('n', '<leader>rn', vim.lsp.buf.rename)
    map('n', '<leader>ca', vim.lsp.buf.code_action)
    -- K on a selection of lines: the sum of their T-states, at the least and at the most.
    map('x', 'K', function()
      local first, last = vim.fn.getpos('v'), vim.fn.getpos('.')
      local params = vim.lsp.util.make_given_range_params({ first[2], first[3] - 1 }, { last[2], last[3] - 1 })
      params.position = params.range.start
      vim.lsp.buf_request(args.buf, 'textDocument/hover', params, vim.lsp.handlers['textDocument/hover'])
    end)
  end,
})
-- Neovim 0.9 and later colour the semantic tokens: a name that the dialect reads as a number
-- stands out from the labels.
if vim.fn.has('nvim-0.9') == 1 then
  vim.api.nvim_set_hl(0, '@lsp.type.nameAsNumber', { fg = '#ff5f00', bold = true, underline = true })
end
