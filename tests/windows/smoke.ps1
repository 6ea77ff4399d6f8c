# The program on real Windows where no board is present: every case of
# tests/blackbox_cases.txt, and the help texts, with standard output compared
# byte for byte and the exit code. Run by the workflow's Windows jobs on the
# MSVC build and on the programs shipped in the zips.
#   pwsh tests/windows/smoke.ps1 -Program PATH\usbio2-write.exe
# Output goes to a pipe, so lines end in CR LF; a runner's code page (1252)
# cannot carry Japanese, so the messages come as UTF-8.
param([Parameter(Mandatory)][string]$Program)
$ErrorActionPreference = 'Stop'
$root = Split-Path -Parent (Split-Path -Parent $PSScriptRoot)
$exe = (Resolve-Path $Program).Path
$version = (Select-String -Path (Join-Path $root 'CMakeLists.txt') `
    -Pattern 'project\(usbio2-write VERSION ([0-9.]+)').Matches[0].Groups[1].Value

# Exit code, arguments, expected output, and whether only its start is fixed.
$cases = [System.Collections.Generic.List[object]]::new()
foreach ($line in Get-Content -Encoding utf8 (Join-Path $root 'tests\blackbox_cases.txt')) {
    if ($line -eq '' -or $line.StartsWith('#')) { continue }
    $fields = $line.Split("`t")
    $arguments = if ($fields[1] -eq '') { @() } else { $fields[1].Split(' ') }
    $text = $fields[2].Replace('{version}', $version).Replace('\n', "`r`n")
    $cases.Add(@{ Code = [int]$fields[0]; Arguments = $arguments; Text = $text; Start = $false })
}
if ($cases.Count -eq 0) { throw 'no case in tests/blackbox_cases.txt' }
foreach ($word in '--help', '-h', '/?') {
    $cases.Add(@{ Code = 0; Arguments = @($word); Text = '使い方: usbio2-write [/sN]'; Start = $true })
}

$failures = 0
foreach ($case in $cases) {
    $info = [System.Diagnostics.ProcessStartInfo]::new($exe)
    foreach ($argument in $case.Arguments) { $info.ArgumentList.Add($argument) }
    $info.RedirectStandardOutput = $true
    $info.UseShellExecute = $false
    $process = [System.Diagnostics.Process]::Start($info)
    $buffer = [System.IO.MemoryStream]::new()
    $copy = $process.StandardOutput.BaseStream.CopyToAsync($buffer)
    # No case may hang: the program finds no board and ends at once.
    if (-not $process.WaitForExit(10000)) {
        $process.Kill($true)
        $failures++
        Write-Output "FAILED: usbio2-write $($case.Arguments -join ' ') did not end within 10 s"
        continue
    }
    $copy.Wait()
    [byte[]]$actual = $buffer.ToArray()
    [byte[]]$expected = [System.Text.Encoding]::UTF8.GetBytes($case.Text)
    if ($case.Start -and $actual.Length -gt $expected.Length) {
        $actual = $actual[0..($expected.Length - 1)]
    }
    $line = "usbio2-write $($case.Arguments -join ' ')"
    if ($process.ExitCode -eq $case.Code -and [System.Linq.Enumerable]::SequenceEqual($actual, $expected)) {
        Write-Output "ok: $line"
    } else {
        $failures++
        Write-Output "FAILED: $line"
        Write-Output "  exit code $($process.ExitCode), expected $($case.Code)"
        Write-Output "  output:   $([System.BitConverter]::ToString($buffer.ToArray()))"
        Write-Output "  expected: $([System.BitConverter]::ToString($expected))"
    }
}
Write-Output "$($cases.Count - $failures) passed, $failures failed: $exe"
exit $failures
