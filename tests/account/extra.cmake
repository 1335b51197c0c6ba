# The reCAPTCHA dialog's tests run its web view from the module beside them.
add_dependencies(test_account solvane_recaptcha_view)
